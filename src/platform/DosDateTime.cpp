// DOS date-time packing and expansion.
#include "platform/DosDateTime.h"

#include <ctime>

namespace norvo {

namespace {
constexpr uint32_t kFirstDosTime = (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
constexpr uint32_t kLastDosTime =                             // 2107-12-31 23:59:58
    (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
}  // namespace

uint32_t PackDosDateTime(int64_t localSeconds) noexcept {
  std::time_t t = static_cast<std::time_t>(localSeconds);
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return localSeconds < 0 ? kFirstDosTime : kLastDosTime;
  int year = tm.tm_year + 1900;
  if (year < 1980) return kFirstDosTime;
  if (year > 2107) return kLastDosTime;
  return (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(tm.tm_mon + 1) << 21) |
         (static_cast<uint32_t>(tm.tm_mday) << 16) | (static_cast<uint32_t>(tm.tm_hour) << 11) |
         (static_cast<uint32_t>(tm.tm_min) << 5) | (static_cast<uint32_t>(tm.tm_sec) >> 1);
}

bool TryDosDateTimeToDateTime(uint32_t dos, TDateTime& out) noexcept {
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(static_cast<int>(dos >> 25) + 1980, static_cast<int>((dos >> 21) & 0x0F),
                     static_cast<int>((dos >> 16) & 0x1F), date))
    return false;
  if (!TryEncodeTime(static_cast<int>((dos >> 11) & 0x1F), static_cast<int>((dos >> 5) & 0x3F),
                     static_cast<int>(dos & 0x1F) * 2, 0, time))
    return false;
  out = date + time;
  return true;
}

}  // namespace norvo
