// DOS date-time packing and expansion.
#include "platform/DosDateTime.h"

#include <ctime>

namespace norvo {

namespace {
// Packs seconds into 32-bit DOS date-times and expands them again. Packing has two routes to the
// same fields: the C library's UTC conversion, or division and DaysToDate when the constructor's
// probe has shown that the library counts no leap seconds. Both treat local seconds as if they
// were UTC, so no zone is applied here, and both clamp to the two limits below.
constexpr uint32_t kFirstDosTime = (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
constexpr uint32_t kLastDosTime =                             // 2107-12-31 23:59:58
    (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kFirstDosSecond = 315532800;   // 1980-01-01 00:00:00
constexpr int64_t kPastLastDosSecond = 4354819200;  // 2108-01-01 00:00:00

// Fields must already be in range, with the year from 1980 to 2107, as nothing is masked: a larger
// value would spill into its neighbour's bits. The final shift halves the seconds, so 59 is stored
// as 29 and reads back as 58.
uint32_t PackFields(int year, int month, int day, int hour, int minute, int second) noexcept {
  return (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(month) << 21) |
         (static_cast<uint32_t>(day) << 16) | (static_cast<uint32_t>(hour) << 11) |
         (static_cast<uint32_t>(minute) << 5) | (static_cast<uint32_t>(second) >> 1);
}

// The C library's calendar fields of `t` as UTC (gmtime_r; gmtime_s on Windows).
bool UtcFields(std::time_t t, std::tm& tm) noexcept {
#ifdef _WIN32
  return ::gmtime_s(&tm, &t) == 0;
#else
  return ::gmtime_r(&t, &tm) != nullptr;
#endif
}

// gmtime_r gives the plain calendar fields of `t`.
bool GmtimeIsPlain(std::time_t t, int year, int month, int day) noexcept {
  std::tm tm{};
  return UtcFields(t, tm) && tm.tm_year + 1900 == year && tm.tm_mon + 1 == month &&
         tm.tm_mday == day && tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0;
}

}  // namespace

DosDateTimePacker::DosDateTimePacker() noexcept
    // Midnights after the first and after the latest leap second: a zone that counts
    // them is off by at least one second at both.
    : plainUtc_(GmtimeIsPlain(78796800, 1972, 7, 1) && GmtimeIsPlain(1483228800, 2017, 1, 1)) {}

uint32_t DosDateTimePacker::Pack(int64_t localSeconds) const noexcept {
  // Where leap seconds are counted, the library has to do the conversion, or results would differ
  // from PackDosDateTime.
  if (!plainUtc_) return PackDosDateTime(localSeconds);
  if (localSeconds < kFirstDosSecond) return kFirstDosTime;
  if (localSeconds >= kPastLastDosSecond) return kLastDosTime;
  const int64_t days = localSeconds / kSecondsPerDay;  // both positive here
  const int64_t second = localSeconds % kSecondsPerDay;
  int year = 0, month = 0, day = 0;
  // 315532800 seconds are 3652 days, and 3652 + 719163 = 722815 is the day number of 1980-01-01.
  DaysToDate(days + kUnixEpochDay, year, month, day);
  return PackFields(year, month, day, static_cast<int>(second / 3600),
                    static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
}

uint32_t PackDosDateTime(int64_t localSeconds) noexcept {
  std::time_t t = static_cast<std::time_t>(localSeconds);
  std::tm tm{};
  // A time the library cannot convert is far out of range, so its sign alone picks the limit.
  if (!UtcFields(t, tm)) return localSeconds < 0 ? kFirstDosTime : kLastDosTime;
  int year = tm.tm_year + 1900;
  if (year < 1980) return kFirstDosTime;
  if (year > 2107) return kLastDosTime;
  return PackFields(year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

bool TryDosDateTimeToDateTime(uint32_t dos, TDateTime& out) noexcept {
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(static_cast<int>(dos >> 25) + 1980, static_cast<int>((dos >> 21) & 0x0F),
                     static_cast<int>((dos >> 16) & 0x1F), date))
    return false;
  // The 5-bit field can hold 30 or 31, which double to 60 or 62 and are refused by TryEncodeTime.
  if (!TryEncodeTime(static_cast<int>((dos >> 11) & 0x1F), static_cast<int>((dos >> 5) & 0x3F),
                     static_cast<int>(dos & 0x1F) * 2, 0, time))
    return false;
  out = date + time;
  return true;
}

}  // namespace norvo
