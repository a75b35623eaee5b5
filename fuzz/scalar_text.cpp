// Fuzz target: the scalar text forms a request can carry. The first byte picks the
// conversion, the second (where one is needed) a parameter, the rest is the text:
//   0 integer text, against a small independent reading of the same grammar;
//   1 date-time text with a zone bias, which must read back from its own formatted form;
//   2 Base64 text, decoded whole, in pieces, in place and releasing, all alike, and equal
//     to a plain decoder where the grammar fixes the bytes;
//   3 bytes to Base64 text, against a plain encoder, and the generated text of a Download
//     reply read whole, pushed, and pulled from arbitrary positions;
//   4 Boolean and floating-point text (not used by the contract, still reachable code).
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/DateTime.h"
#include "soap/Base64Text.h"
#include "soap/ScalarText.h"

using namespace norvo;
using namespace norvo::fuzz;

namespace {

// ---- integer

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view Trimmed(std::string_view t) {
  while (!t.empty() && IsBlankOrControl(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsBlankOrControl(t.back())) t.remove_suffix(1);
  return t;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// [+|-] (digits | ("$"|"x"|"X"|"0x"|"0X") hex digits); decimal within 32 bits, hex at
// most eight significant digits taken as a two's-complement pattern.
std::optional<int32_t> ReferenceInteger(std::string_view text) {
  std::string_view t = Trimmed(text);
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    t.remove_prefix(2);
  } else if (!t.empty() && (t[0] == '$' || t[0] == 'x' || t[0] == 'X')) {
    t.remove_prefix(1);
  } else {
    if (t.empty()) return std::nullopt;
    int64_t v = 0;
    for (char c : t) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
      if (v > int64_t{1} << 31) return std::nullopt;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
  }
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (Hex(c) < 0) return std::nullopt;
  while (!t.empty() && t[0] == '0') t.remove_prefix(1);
  if (t.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : t) v = v << 4 | static_cast<uint32_t>(Hex(c));
  if (negative) v = 0u - v;
  return static_cast<int32_t>(v);
}

void CheckInteger(std::string_view text) {
  const std::optional<int32_t> expected = ReferenceInteger(text);
  try {
    const int32_t value = TextToInteger(text);
    FUZZ_CHECK(expected && *expected == value, "'%s' read as %d", Printable(text).c_str(),
               value);
    const std::string written = IntegerToText(value);
    FUZZ_CHECK(TextToInteger(written) == value, "%d written as '%s'", value, written.c_str());
  } catch (const EConvertError& e) {
    FUZZ_CHECK(!expected, "'%s' refused: %s", Printable(text).c_str(), e.what());
    // A message is a C string: with a NUL byte in the text it ends there.
    const std::string message = "'" + std::string(Trimmed(text)) + "' is not a valid integer value";
    if (message.find('\0') == std::string::npos)
      FUZZ_CHECK(e.Message() == message, "message '%s'", Printable(e.Message()).c_str());
  }
}

// ---- date-time

void CheckDateTime(uint8_t parameter, std::string_view text) {
  // Zone biases from -14:00 to +14:00 in quarter hours.
  const int bias = (parameter % 113 - 56) * 15;
  TDateTime value;
  try {
    value = ParseXsdDateTime(text, bias);
  } catch (const EConvertError&) {
    return;
  }
  // Fractions are dropped and zones shift by whole minutes: whole seconds only.
  const int64_t msecs = DateTimeToMSecs(value);
  FUZZ_CHECK(msecs % 1000 == 0, "'%s' read with %lld ms", Printable(text).c_str(),
             static_cast<long long>(msecs % 1000));
  // A zone shift can move a value of the first or the last day out of years 1 to 9999.
  const DateTimeParts parts = DecodeDateTime(value);
  if (msecs < static_cast<int64_t>(kMSecsPerDay) || parts.year > 9999) return;
  const std::string written = FormatXsdDateTime(value, bias);
  FUZZ_CHECK(written.size() >= 24 && written.compare(19, 4, ".000") == 0, "'%s' written as '%s'",
             Printable(text).c_str(), written.c_str());
  // The written offset is the bias itself, so reading it back with that bias shifts nothing.
  TDateTime again = 0;
  try {
    again = ParseXsdDateTime(written, bias);
  } catch (const EConvertError& e) {
    FUZZ_CHECK(false, "'%s' written as '%s', which reads as: %s", Printable(text).c_str(),
               written.c_str(), e.what());
  }
  FUZZ_CHECK(DateTimeToMSecs(again) == msecs, "'%s' written as '%s' reads back differently",
             Printable(text).c_str(), written.c_str());
}

// ---- Base64

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
  const char* at = c ? std::strchr(kAlphabet, c) : nullptr;
  return at ? static_cast<int>(at - kAlphabet) : -1;
}

// The decoding where the grammar fixes it: whole groups of four, "=" only as the last one or
// two characters of a group. Anything else gives nullopt.
std::optional<std::vector<uint8_t>> ReferenceDecode(std::string_view text) {
  std::string significant;
  for (char c : text)
    if (Base64Value(c) >= 0 || c == '=') significant += c;
  if (significant.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  for (size_t g = 0; g < significant.size(); g += 4) {
    const char* q = significant.data() + g;
    if (q[0] == '=' || q[1] == '=' || (q[2] == '=' && q[3] != '=')) return std::nullopt;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = v << 6 | static_cast<uint32_t>(q[k] == '=' ? 0 : Base64Value(q[k]));
    const int count = q[2] == '=' ? 1 : q[3] == '=' ? 2 : 3;
    for (int k = 0; k < count; ++k) out.push_back(static_cast<uint8_t>(v >> (16 - 8 * k)));
  }
  return out;
}

void CheckBase64Decode(uint8_t parameter, std::string_view text) {
  const std::vector<uint8_t> whole = DecodeBase64Text(text);
  if (const auto expected = ReferenceDecode(text))
    FUZZ_CHECK(whole == *expected, "'%s' decoded to %zu bytes, expected %zu",
               Printable(text).c_str(), whole.size(), expected->size());

  FUZZ_CHECK(DecodeBase64Releasing(std::string(text)) == whole, "releasing decoder differs");

  std::vector<uint8_t> into(Base64DecodedCapacity(text.size()));
  into.resize(DecodeBase64Into(text, into.data()));
  FUZZ_CHECK(into == whole, "in-place decoder differs");

  // Pieces of varying length: a group of four may be cut anywhere.
  Base64Decoder decoder;
  std::vector<uint8_t> pieced;
  size_t piece = parameter % 13 + 1;
  for (size_t from = 0; from < text.size();) {
    const std::string_view part = text.substr(from, piece);
    const size_t done = pieced.size();
    pieced.resize(done + Base64DecodedCapacity(part.size() + 3));
    pieced.resize(done + decoder.Decode(part, pieced.data() + done));
    from += part.size();
    piece = piece * 7 % 29 + 1;
  }
  FUZZ_CHECK(pieced == whole, "decoding in pieces differs: %zu bytes against %zu", pieced.size(),
             whole.size());
}

// Plain RFC 2045 text with a line break after every 76 characters, the last full one too.
std::string ReferenceEncode(std::span<const uint8_t> bytes, std::string_view lineBreak) {
  std::string plain;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? bytes[i + k] : 0);
    for (size_t k = 0; k < 4; ++k) plain += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
  }
  std::string out;
  for (size_t i = 0; i < plain.size(); i += 76) {
    out += plain.substr(i, 76);
    if (i + 76 <= plain.size()) out += lineBreak;
  }
  return out;
}

void CheckBase64Encode(uint8_t parameter, std::span<const uint8_t> bytes) {
  const std::string text = EncodeBase64Text(bytes);
  FUZZ_CHECK(text == ReferenceEncode(bytes, kBase64CrLf), "%zu bytes encoded wrongly",
             bytes.size());
  FUZZ_CHECK(text.size() == Base64TextLength(bytes.size()), "announced length differs");
  FUZZ_CHECK(DecodeBase64Text(text) == std::vector<uint8_t>(bytes.begin(), bytes.end()),
             "%zu bytes do not decode back", bytes.size());

  // The generated text of a Download reply.
  const std::string xmlText = ReferenceEncode(bytes, kBase64XmlCrLf);
  Base64TextProducer producer(bytes);
  FUZZ_CHECK(producer.Size() == xmlText.size(), "producer announces %llu, text has %zu",
             static_cast<unsigned long long>(producer.Size()), xmlText.size());
  std::string pushed;
  producer.Produce([&](std::string_view piece) {
    FUZZ_CHECK(piece.size() <= kXmlPieceSize, "piece of %zu bytes", piece.size());
    pushed += piece;
  });
  FUZZ_CHECK(pushed == xmlText, "pushed text differs");

  // Pulled in steps whose size the parameter picks, and once from a chosen position.
  const size_t step = parameter % 97 + 1;
  std::string pulled;
  std::vector<char> buffer(step);
  for (;;) {
    const size_t n = producer.ReadAt(pulled.size(), buffer.data(), step);
    FUZZ_CHECK(n <= step, "ReadAt gave %zu of %zu", n, step);
    if (n == 0) break;
    pulled.append(buffer.data(), n);
  }
  FUZZ_CHECK(pulled == xmlText, "pulled text differs (steps of %zu)", step);
  const uint64_t offset = xmlText.empty() ? 0 : (parameter * 131u) % (xmlText.size() + 2);
  std::vector<char> rest(xmlText.size() + 8);
  const size_t n = producer.ReadAt(offset, rest.data(), rest.size());
  const std::string expected = offset < xmlText.size() ? xmlText.substr(offset) : std::string();
  FUZZ_CHECK(std::string(rest.data(), n) == expected, "ReadAt(%llu) differs",
             static_cast<unsigned long long>(offset));
}

// ---- Boolean and floating point

void CheckBooleanAndFloat(std::string_view text) {
  try {
    const bool b = TextToBoolean(text);
    FUZZ_CHECK(TextToBoolean(BooleanToText(b)) == b, "Boolean does not read back");
  } catch (const EConvertError&) {
  }
  try {
    const double d = TextToFloat(text);
    // Near the largest double, fifteen digits round up past it: such text cannot read back.
    if (std::isfinite(d) && std::fabs(d) > 1.79769313486231e308) return;
    const std::string written = FloatToText(d);
    double again = 0;
    try {
      again = TextToFloat(written);
    } catch (const EConvertError& e) {
      FUZZ_CHECK(false, "'%s' written as '%s', which reads as: %s", Printable(text).c_str(),
                 written.c_str(), e.what());
    }
    if (std::isnan(d)) {
      FUZZ_CHECK(std::isnan(again), "NaN written as '%s'", written.c_str());
    } else if (std::isinf(d)) {
      FUZZ_CHECK(again == d, "infinity written as '%s'", written.c_str());
    } else {
      // Fifteen significant digits.
      FUZZ_CHECK(std::fabs(again - d) <= std::fabs(d) * 1e-14, "%.17g written as '%s'", d,
                 written.c_str());
    }
  } catch (const EConvertError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0] % 5;
  const uint8_t parameter = data[1];
  switch (mode) {
    case 0: CheckInteger(AsText(data + 1, size - 1)); break;
    case 1: CheckDateTime(parameter, AsText(data + 2, size - 2)); break;
    case 2: CheckBase64Decode(parameter, AsText(data + 2, size - 2)); break;
    case 3: CheckBase64Encode(parameter, std::span<const uint8_t>(data + 2, size - 2)); break;
    default: CheckBooleanAndFloat(AsText(data + 1, size - 1)); break;
  }
  return 0;
}
