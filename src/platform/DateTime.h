// TDateTime: days since 1899-12-30 as a double, the fraction being the time of day.
// Local time, no zone. Shared by the file listing and the XML date-time text form.
#pragma once

#include <cstdint>

namespace norvo {

using TDateTime = double;

constexpr double kMSecsPerDay = 86400000.0;
constexpr int kDateDelta = 693594;  // days from 0001-01-01 (day 1) to 1899-12-30

constexpr int64_t kUnixEpochDay = 719163;  // day number of 1970-01-01

bool IsLeapYear(int year) noexcept;
// Day number (1 = 0001-01-01) to year, month, day.
void DaysToDate(int64_t days, int& year, int& month, int& day) noexcept;
int DaysInMonth(int year, int month) noexcept;

// Day count of a date (year 1..9999), or false when a field is out of range.
bool TryEncodeDate(int year, int month, int day, TDateTime& out) noexcept;
// Fraction of a day, or false when a field is out of range.
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) noexcept;

struct DateTimeParts {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, msec = 0;
};

// Splits a value into its fields; milliseconds are rounded to the nearest.
DateTimeParts DecodeDateTime(TDateTime value) noexcept;

// Whole milliseconds since 0001-01-01 00:00 (day 1), the inverse of the split above.
int64_t DateTimeToMSecs(TDateTime value) noexcept;
TDateTime MSecsToDateTime(int64_t msecs) noexcept;

}  // namespace norvo
