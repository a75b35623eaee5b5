// Calendar arithmetic for TDateTime on the proleptic Gregorian calendar.
#include "platform/DateTime.h"

#include <cmath>

namespace norvo {

namespace {
// Converts between a TDateTime, a day number counted from 0001-01-01 and calendar fields. Decoding
// goes through a whole count of milliseconds, from which plain division yields day and time of
// day; DaysToDate then turns the day into a date. The TryEncode functions go the other way and
// leave their output untouched when a field is out of range.
constexpr int64_t kMSecsPerDayI = 86400000;

// Days before the first of each month, and in the whole year at index 12: common years
// first, leap years second.
constexpr int kDaysBefore[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

}  // namespace

void DaysToDate(int64_t days, int& year, int& month, int& day) noexcept {
  // Civil-from-days on a 400-year cycle; day 1 is 0001-01-01.
  int64_t n = days - 1;  // days since 0001-01-01
  // Day 693594 gives n = 693593: 4 cycles, 2 centuries, 24 four-year groups and 2 years leave 363,
  // hence 1899-12-30.
  int64_t y400 = n / 146097;
  n %= 146097;
  int64_t y100 = n / 36524;
  // The last day of a 400-year cycle (n = 146096) divides to 4; uncapped, 31 December would become
  // 1 January of the next year.
  if (y100 == 4) y100 = 3;
  n -= y100 * 36524;
  int64_t y4 = n / 1461;
  n %= 1461;
  int64_t y1 = n / 365;
  if (y1 == 4) y1 = 3;
  n -= y1 * 365;
  year = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  const int* before = kDaysBefore[IsLeapYear(year) ? 1 : 0];
  month = 1;
  while (month < 12 && n >= before[month]) ++month;
  day = static_cast<int>(n - before[month - 1]) + 1;
}

bool IsLeapYear(int year) noexcept {
  return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) noexcept {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) noexcept {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  const int ordinal = kDaysBefore[IsLeapYear(year) ? 1 : 0][month - 1] + day;
  int y = year - 1;
  // 1970-01-01 is day 719163, so the result is 25569.
  out = double(y * 365 + y / 4 - y / 100 + y / 400 + ordinal - kDateDelta);
  return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) noexcept {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 ||
      msec > 999)
    return false;
  out = (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / kMSecsPerDay;
  return true;
}

int64_t DateTimeToMSecs(TDateTime value) noexcept {
  // The fraction is the time of day also for days before 1899-12-30 (negative values).
  double whole = std::trunc(value);
  int64_t days = static_cast<int64_t>(whole) + kDateDelta;
  // Rounding may give a full 86400000, which the sum below carries into the next day.
  int64_t ms = std::llround(std::fabs(value - whole) * kMSecsPerDay);
  return days * kMSecsPerDayI + ms;
}

TDateTime MSecsToDateTime(int64_t msecs) noexcept {
  int64_t days = msecs / kMSecsPerDayI;
  int64_t ms = msecs % kMSecsPerDayI;
  double d = double(days - kDateDelta);
  double t = double(ms) / kMSecsPerDay;
  // Before 1899-12-30 the time is subtracted: -1.25 is 06:00 on day -1.
  return d >= 0 ? d + t : d - t;
}

DateTimeParts DecodeDateTime(TDateTime value) noexcept {
  DateTimeParts p;
  int64_t total = DateTimeToMSecs(value);
  int64_t days = total / kMSecsPerDayI;
  int64_t ms = total % kMSecsPerDayI;
  DaysToDate(days, p.year, p.month, p.day);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.msec = static_cast<int>(ms % 1000);
  return p;
}

}  // namespace norvo
