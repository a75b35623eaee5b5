// HTTP date text to and from TDateTime.
#include "host/HttpDate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/Text.h"

namespace norvo {

namespace {

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Sunday comes first because FormatHttpDate computes an index into this order: day 0 gives (0 + 6)
// % 7 = 6, "Sat".
constexpr std::string_view kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool IsDigits(std::string_view s) {
  // Empty text is not a number, so callers can index or convert a token that passes.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits to a number; a long run stops growing at a value no field allows.
int ToInt(std::string_view s) {
  int v = 0;
  // The cap is applied after every digit, so the largest intermediate value is 100000000 * 10 + 9,
  // which still fits a 32-bit int.
  for (char c : s) v = std::min(v * 10 + (c - '0'), 100000000);
  return v;
}

int MonthIndex(std::string_view s) {
  for (int i = 0; i < 12; ++i)
    if (SameText(s, kMonths[i])) return i + 1;
  // Months count from 1, which leaves 0 free to mean "not a month" and lets callers use the result
  // as a condition.
  return 0;
}

// hh:mm:ss
bool ParseTime(std::string_view s, int& h, int& m, int& sec) {
  // Only the shape is checked here: "99:99:99" passes, and TryParseHttpDate leaves the range to
  // TryEncodeTime.
  if (s.size() != 8 || s[2] != ':' || s[5] != ':') return false;
  if (!IsDigits(s.substr(0, 2)) || !IsDigits(s.substr(3, 2)) || !IsDigits(s.substr(6, 2)))
    return false;
  h = ToInt(s.substr(0, 2));
  m = ToInt(s.substr(3, 2));
  sec = ToInt(s.substr(6, 2));
  return true;
}

// Treating '-' like a space makes "06-Nov-94" and "06 Nov 94" give the same three tokens, while
// ':' is kept so that a time stays whole. The views point into `text` and must not outlive it.
std::vector<std::string_view> Tokens(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '-' || text[i] == '\t'))
      ++i;
    size_t b = i;
    while (i < text.size() && text[i] != ' ' && text[i] != ',' && text[i] != '-' && text[i] != '\t')
      ++i;
    if (i > b) out.push_back(text.substr(b, i - b));
  }
  return out;
}

}  // namespace

bool TryParseHttpDate(std::string_view text, TDateTime& out) noexcept {
  // Building the token list can throw when memory runs out; in this noexcept function that has to
  // become a false result instead of ending the process.
  try {
    std::vector<std::string_view> t = Tokens(text);
    // Drop a leading weekday name of any length.
    if (!t.empty() && !IsDigits(t[0]) && MonthIndex(t[0]) == 0) t.erase(t.begin());
    int year = 0, month = 0, day = 0, h = 0, m = 0, s = 0;
    // A leading month survives the weekday removal above, so "Nov 6 08:49:37 1994" is recognised
    // with or without a weekday in front.
    if (t.size() == 4 && MonthIndex(t[0]) && IsDigits(t[1]) && IsDigits(t[3]) &&
        t[3].size() == 4) {
      // asctime: Nov 6 08:49:37 1994
      month = MonthIndex(t[0]);
      day = ToInt(t[1]);
      if (!ParseTime(t[2], h, m, s)) return false;
      year = ToInt(t[3]);
    } else if ((t.size() == 4 || (t.size() == 5 && SameText(t[4], "GMT"))) && IsDigits(t[0]) &&
               MonthIndex(t[1]) && IsDigits(t[2]) && (t[2].size() == 2 || t[2].size() == 4)) {
      // 06 Nov 1994 08:49:37 GMT, or 06-Nov-94 08:49:37 GMT
      day = ToInt(t[0]);
      month = MonthIndex(t[1]);
      year = ToInt(t[2]);
      // Two-digit years cover 1950 to 2049: 94 becomes 1994, 49 becomes 2049 and 50 becomes 1950.
      if (t[2].size() <= 2) year += (year < 50) ? 2000 : 1900;
      if (!ParseTime(t[3], h, m, s)) return false;
    } else {
      return false;
    }
    TDateTime date, time;
    // `out` is assigned only after both parts are accepted, so a failed parse leaves the caller's
    // value unchanged.
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(h, m, s, 0, time)) return false;
    // Before 1899-12-30 the day count is negative and the fraction still counts forward.
    out = date >= 0 ? date + time : date - time;
    return true;
  } catch (...) {
    return false;
  }
}

std::string FormatHttpDate(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  const long long dayNumber = static_cast<long long>(std::floor(value));
  // 1899-12-30 (day 0) was a Saturday.
  const int weekday = static_cast<int>(((dayNumber + 6) % 7 + 7) % 7);
  char buf[64];
  // The temporary strings live until the call ends, which keeps their c_str() pointers valid.
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                std::string(kDays[weekday]).c_str(), p.day,
                std::string(kMonths[(p.month >= 1 && p.month <= 12) ? p.month - 1 : 0]).c_str(),
                p.year, p.hour, p.minute, p.second);
  return buf;
}

}  // namespace norvo
