// Scalar text forms. Date-time text follows xsd:dateTime loosely on input (separators are
// not checked, fractions are dropped) and writes milliseconds and the current zone offset.
#include "soap/ScalarText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/Text.h"
#include "platform/TimeZone.h"
#include "soap/Base64Text.h"
#include "xml/XmlUtf8.h"
#include "xml/XmlWriter.h"

namespace norvo {

namespace {

// Converts scalar values to element text and parses such text back, throwing EConvertError when it
// cannot be read. Input starts at the element readers, which reduce an element to one string; the
// TextTo and Parse functions then trim that string, except for plain strings and Base64. On output
// the Append forms of integers and date-times do the work, and their string-returning versions
// wrap them. Date-time overloads without a bias ask for the current zone offset at the time of the
// call. Nothing is remembered between calls.
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Gives -1 for a character that is no hex digit, so a caller must test the result before shifting
// it into a number.
int HexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal value of text[from, from + count) if every character is a digit.
bool ReadDigits(std::string_view text, std::size_t from, std::size_t count, int& value) noexcept {
  if (from + count > text.size()) return false;
  // On failure `value` may hold zero or a partial number, so it may be used only after true.
  // Callers ask for at most four digits, which keeps the sum far from int overflow.
  value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (!IsDigit(text[i])) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Null means no children and is read as empty text; several children or a lone element throw
// instead, so the two cases stay distinct for callers.
const XmlTextNode* SingleTextChild(const XmlElement& element) {
  if (element.ChildCount() == 0) return nullptr;
  if (element.ChildCount() == 1 && element.Child(0).IsText())
    return element.Child(0).AsTextNode();
  throw EElementTextError("Element does not contain a single text node");
}

}  // namespace

// ---- element text

std::string ElementValueText(const XmlElement& element) {
  if (std::string_view kept; element.EmbeddedText(kept)) return std::string(kept);
  // A CDATA child has another node type and goes to the serializer, which keeps its markers. A
  // node with a producer goes there too, because its text is generated on writing and not read
  // through Data().
  if (element.ChildCount() == 1 && element.Child(0).Type() == XmlNodeType::Text &&
      !element.Child(0).AsTextNode()->Producer())
    return std::string(element.Child(0).AsTextNode()->Data());
  return SerializeXmlChildren(element);
}

std::string ElementSingleText(const XmlElement& element) {
  if (std::string_view kept; element.EmbeddedText(kept)) return std::string(kept);
  const XmlTextNode* t = SingleTextChild(element);
  return t ? std::string(t->Data()) : std::string();
}

std::string TakeElementSingleText(XmlElement& element) {
  const XmlTextNode* t = SingleTextChild(element);
  // `t` is const and serves just as the null test; the move goes through the mutable element. The
  // node has given its text away afterwards, so read each element once this way.
  return t ? element.Child(0).AsTextNode()->TakeData() : std::string();
}

// ---- String

std::string StringToText(std::string_view value) { return SanitizeUtf8(value); }

void AppendStringText(std::string& out, std::string_view value) { AppendSanitizedUtf8(out, value); }

// No trimming here, unlike the numeric readers: leading and trailing spaces belong to the string.
std::string TextToString(std::string_view text) { return std::string(text); }

// ---- Integer

std::string IntegerToText(std::int32_t value) {
  std::string out;
  AppendIntegerText(out, value);
  return out;
}

void AppendIntegerText(std::string& out, std::int32_t value) {
  // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room and
  // its error code needs no test. It writes no terminator; r.ptr marks the end.
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

std::int32_t TextToInteger(std::string_view text) {
  const std::string_view t = TrimControl(text);
  auto fail = [&]() -> std::int32_t {
    throw EConvertError("'" + std::string(t) + "' is not a valid integer value");
  };
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  bool hex = false;
  // The sign comes before the prefix, so "-$10" gives -16. A lone "0" matches neither prefix form
  // and is read as decimal.
  if (i < t.size() && (t[i] == '$' || t[i] == 'x' || t[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Rejects empty text, a bare sign and a bare prefix such as "0x", which would otherwise come out
  // as 0.
  if (i >= t.size()) return fail();
  if (hex) {
    std::uint32_t v = 0;
    int significant = 0;
    for (; i < t.size(); ++i) {
      int d = HexValue(t[i]);
      if (d < 0) return fail();
      // Counting starts at the first nonzero digit, so "$0000000001" is accepted, while a ninth
      // significant digit fails before it could push bits out of the 32-bit value.
      if (significant > 0 || d != 0) ++significant;
      if (significant > 8) return fail();
      v = v << 4 | std::uint32_t(d);
    }
    // Negating unsigned wraps without overflow: "-$1" becomes 0xFFFFFFFF and is returned as -1,
    // the same result as "$FFFFFFFF".
    if (negative) v = 0u - v;
    return static_cast<std::int32_t>(v);
  }
  std::uint64_t v = 0;
  for (; i < t.size(); ++i) {
    if (!IsDigit(t[i])) return fail();
    v = v * 10 + std::uint64_t(t[i] - '0');
    // Testing after each digit keeps v small however long the text is. 2147483648 passes here
    // because it is the magnitude of the lowest integer; without a minus sign it is refused below.
    if (v > 2147483648ull) return fail();
  }
  // Negated in 64 bits, since 2147483648 does not fit a positive 32-bit integer.
  if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(v));
  if (v > 2147483647ull) return fail();
  return static_cast<std::int32_t>(v);
}

// ---- TDateTime

int CurrentZoneBias() { return static_cast<int>(-LocalUtcOffsetSecondsNow() / 60); }

// The offset is the one in force now, not on the date of `value`: where clocks change, a July date
// formatted in January carries January's offset.
std::string FormatXsdDateTime(TDateTime value) { return FormatXsdDateTime(value, CurrentZoneBias()); }

namespace {
// Writes v as exactly `width` decimal digits; v must fit.
char* PutDigits(char* at, int v, int width) {
  // Filling from the right gives the leading zeros: 7 at width 3 becomes "007".
  for (int i = width - 1; i >= 0; --i, v /= 10) at[i] = static_cast<char>('0' + v % 10);
  return at + width;
}
}  // namespace

std::string FormatXsdDateTime(TDateTime value, int zoneBias) {
  std::string out;
  AppendXsdDateTime(out, value, zoneBias);
  return out;
}

void AppendXsdDateTime(std::string& out, TDateTime value, int zoneBias) {
  DateTimeParts p = DecodeDateTime(value);
  char buf[64];
  int n;
  const int b = std::abs(zoneBias);
  // These ranges are what PutDigits needs, as it would silently drop the upper digits of a wider
  // number. Within them the text takes at most 29 characters of `buf`.
  if (p.year >= 0 && p.year <= 9999 && p.month >= 0 && p.month <= 99 && p.day >= 0 &&
      p.day <= 99 && p.hour >= 0 && p.hour <= 99 && p.minute >= 0 && p.minute <= 99 &&
      p.second >= 0 && p.second <= 99 && p.msec >= 0 && p.msec <= 999 && b / 60 <= 99) {
    // The common case without a formatting engine: a listing writes one per file.
    char* at = PutDigits(buf, p.year, 4);
    *at++ = '-';
    at = PutDigits(at, p.month, 2);
    *at++ = '-';
    at = PutDigits(at, p.day, 2);
    *at++ = 'T';
    at = PutDigits(at, p.hour, 2);
    *at++ = ':';
    at = PutDigits(at, p.minute, 2);
    *at++ = ':';
    at = PutDigits(at, p.second, 2);
    *at++ = '.';
    at = PutDigits(at, p.msec, 3);
    // The bias is UTC minus local time, so its sign is the reverse of the printed one: 180 gives
    // "-03:00" and -330 gives "+05:30".
    if (zoneBias == 0) {
      *at++ = 'Z';
    } else {
      *at++ = zoneBias > 0 ? '-' : '+';
      at = PutDigits(at, b / 60, 2);
      *at++ = ':';
      at = PutDigits(at, b % 60, 2);
    }
    out.append(buf, at);
    return;
  }
  n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", p.year, p.month,
                    p.day, p.hour, p.minute, p.second, p.msec);
  out.append(buf, static_cast<std::size_t>(n));
  if (zoneBias == 0) {
    out += 'Z';
    return;
  }
  n = std::snprintf(buf, sizeof buf, "%c%02d:%02d", zoneBias > 0 ? '-' : '+', b / 60, b % 60);
  out.append(buf, static_cast<std::size_t>(n));
}

TDateTime ParseXsdDateTime(std::string_view text) { return ParseXsdDateTime(text, CurrentZoneBias()); }

TDateTime ParseXsdDateTime(std::string_view text, int zoneBias) {
  const std::string_view trimmed = TrimControl(text);
  // Without a "T" the whole text is the date and the time stays 00:00:00.
  const std::size_t tPos = trimmed.find('T');
  const std::string_view datePart = trimmed.substr(0, tPos);
  const std::string_view timePart =
      tPos == std::string_view::npos ? std::string_view() : trimmed.substr(tPos + 1);

  // Date: [-][extra year digits]yyyy?mm?dd
  auto badDate = [&]() -> TDateTime {
    throw EConvertError("Invalid date string: " + std::string(datePart));
  };
  std::string_view d = datePart;
  bool negativeYear = false;
  if (!d.empty() && d[0] == '-') {
    negativeYear = true;
    d.remove_prefix(1);
  }
  std::int64_t extraYears = 0;
  // More than four year digits: "12024-01-05" has its dash at 5, so "1" goes to extraYears and
  // "2024-01-05" remains, making year 12024. Leading zeros pass this way too, as in
  // "002024-01-05".
  if (d.size() > 4 && d[4] != '-') {
    std::size_t dash = d.find('-');
    if (dash != std::string_view::npos && dash > 4) {
      for (char c : d.substr(0, dash - 4)) {
        if (!IsDigit(c)) return badDate();
        // The cap stops an endless run of digits from overflowing; a capped year is far above 9999
        // and is refused later.
        extraYears = std::min<std::int64_t>(extraYears * 10 + (c - '0'), 1000000000);
      }
      d.remove_prefix(dash - 4);
    }
  }
  int yyyy, month, day;
  if (d.size() < 10 || !ReadDigits(d, 0, 4, yyyy) || !ReadDigits(d, 5, 2, month) ||
      !ReadDigits(d, 8, 2, day))
    return badDate();
  std::int64_t year = extraYears * 10000 + yyyy;
  // A negative year parses but then fails the range test below, so it is reported as an invalid
  // date and time, not as an invalid date string.
  if (negativeYear) year = -year;

  // Time: hh?nn?ss[.fraction][(+|-)hh?nn]
  int hour = 0, minute = 0, second = 0, offset = 0;
  if (tPos != std::string_view::npos) {
    const std::string_view t = timePart;
    auto badTime = [&]() -> TDateTime {
      throw EConvertError("Invalid time string: " + std::string(t));
    };
    if (t.size() < 8 || !ReadDigits(t, 0, 2, hour) || !ReadDigits(t, 3, 2, minute) ||
        !ReadDigits(t, 6, 2, second))
      return badTime();
    std::size_t pos = 8, fraction = 0;
    if (pos < t.size() && t[pos] == '.') {
      std::size_t j = pos + 1;
      while (j < t.size() && IsDigit(t[j])) ++j;
      if (j == pos + 1) return badTime();
      fraction = j - pos;  // read and dropped: parsed values carry no milliseconds
      pos = j;
    }
    // Text without a signed offset, including text ending in "Z", keeps offset 0 and is therefore
    // taken as UTC.
    if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
      // `fraction` counts the dot as well, so this asks for at least five characters from the sign
      // on: sign, two hour digits, separator and one minute digit. It also keeps the subtraction
      // below from wrapping; "+03:5" is read as 5 minutes.
      if (t.size() < 13 + fraction) return badTime();
      int offsetHours, offsetMinutes;
      std::size_t minuteDigits = std::min<std::size_t>(2, t.size() - (pos + 4));
      if (!ReadDigits(t, pos + 1, 2, offsetHours) ||
          !ReadDigits(t, pos + 4, minuteDigits, offsetMinutes))
        throw EConvertError("Hour Offset portion of time invalid");
      if (offsetMinutes >= 60)
        throw EConvertError("Invalid minute: " + std::to_string(offsetMinutes));
      offset = (offsetHours * 60 + offsetMinutes) * (t[pos] == '-' ? -1 : 1);
    }
  }

  TDateTime date, time;
  bool yearOk = year >= 1 && year <= 9999;
  // The year is tested first, so the narrowing to int happens just for 1 to 9999.
  if (!yearOk || !TryEncodeDate(int(year), month, day, date) ||
      !TryEncodeTime(hour, minute, second, 0, time)) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%lld/%d/%d %d:%d:%d.0", static_cast<long long>(year), month,
                  day, hour, minute, second);
    throw EConvertError("''" + std::string(buf) + "'' is not a valid date and time");
  }
  // Before 1899-12-30 the day count is negative and the fraction still counts forward.
  TDateTime value = date >= 0 ? date + time : date - time;
  const int shift = zoneBias + offset;  // minutes from the text's zone to local time
  if (shift == 0) return value;
  // A shift of a full day or more is refused: bias 180 with "+21:00" makes 1440 minutes and
  // throws.
  if (std::abs(shift) >= 24 * 60) throw EConvertError("Invalid argument to time encode");
  // With bias 180, "12:00:00+02:00" has a shift of 300 minutes and becomes 07:00 local.
  // Subtracting whole milliseconds lets the result cross midnight without adjusting date and time
  // separately.
  return MSecsToDateTime(DateTimeToMSecs(value) - std::int64_t(shift) * 60000);
}

// ---- TByteDynArray

std::string EncodeBase64Text(std::span<const std::uint8_t> bytes) {
  return EncodeBase64(bytes, kBase64CrLf);
}

std::vector<std::uint8_t> DecodeBase64Text(std::string_view text) { return DecodeBase64(text); }

// ---- Boolean

std::string BooleanToText(bool value) { return value ? "true" : "false"; }

bool TextToBoolean(std::string_view text) {
  std::string_view t = TrimControl(text);
  if (SameText(t, "true") || t == "1") return true;
  if (SameText(t, "false") || t == "0") return false;
  throw EConvertError("'" + std::string(t) + "' is not a valid boolean value");
}

// ---- floating point

std::string FloatToText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // Negative zero compares equal to 0 and loses its sign here.
  if (value == 0) return "0";
  // 15 significant digits, then the shortest of fixed or "E" notation.
  char buf[64];
  // One digit before the point and 14 after it: 1234.5 becomes "1.23450000000000e+03", from which
  // digits "12345" and exponent 3 are taken.
  std::snprintf(buf, sizeof buf, "%.14e", value);
  std::string_view s(buf);
  const bool negative = s[0] == '-';
  if (negative) s.remove_prefix(1);
  const std::size_t e = s.find('e');
  std::string digits;
  digits += s[0];
  digits.append(s.substr(2, e - 2));
  // `e` was found after the minus sign was cut off, so that one character is added back to index
  // into `buf`.
  const int exponent = std::atoi(buf + (negative ? 1 : 0) + e + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // Exponents from -5 to 14 are written in fixed notation: 0.00001 stays as it is, while 1e15
  // becomes "1E15".
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) out += '.' + digits.substr(1);
    out += 'E';
    out += std::to_string(exponent);
  } else if (exponent >= 0) {
    const std::size_t whole = std::size_t(exponent) + 1;
    // Stripped zeros have to be put back: 1200 has digits "12" and four whole places, so two zeros
    // follow. 1234.5 has more digits than places and gets a point after the fourth.
    if (digits.size() <= whole) {
      out += digits + std::string(whole - digits.size(), '0');
    } else {
      out += digits.substr(0, whole) + '.' + digits.substr(whole);
    }
  } else {
    // For 0.00025 the exponent is -4, giving three zeros after the point and then "25".
    out += "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
  }
  return out;
}

double TextToFloat(std::string_view text) {
  const std::string_view t = TrimControl(text);
  auto fail = [&]() -> double {
    throw EConvertError("'" + std::string(t) + "' is not a valid floating point value");
  };
  if (SameText(t, "NaN")) return std::numeric_limits<double>::quiet_NaN();
  if (SameText(t, "INF") || SameText(t, "+INF")) return std::numeric_limits<double>::infinity();
  if (SameText(t, "-INF")) return -std::numeric_limits<double>::infinity();
  // [sign] digits [. digits] [(e|E) [sign] digits], with at least one mantissa digit.
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  // Digits on both sides of the point are counted together, so ".5" and "5." pass and "." fails.
  std::size_t mantissaDigits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++mantissaDigits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return fail();
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return fail();
  }
  if (i != t.size()) return fail();
  // from_chars takes no leading plus sign. t[0] exists, since at least one digit was found.
  std::string_view number = t[0] == '+' ? t.substr(1) : t;
  double value = 0;
  auto r = std::from_chars(number.data(), number.data() + number.size(), value);
  // Well-formed text can still be out of range, as "1E999" is, and then fails like malformed text.
  if (r.ec != std::errc() || r.ptr != number.data() + number.size()) return fail();
  return value;
}

}  // namespace norvo
