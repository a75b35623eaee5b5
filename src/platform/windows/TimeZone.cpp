// The zone offset from the system's time-zone settings, read afresh at every call.
#include "platform/TimeZone.h"

#include <windows.h>

namespace norvo {

namespace {
// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
constexpr long long kUnixEpochFileTime = 116444736000000000LL;

long long FileTimeValue(const FILETIME& t) noexcept {
  return static_cast<long long>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                t.dwLowDateTime);
}
}  // namespace

long LocalUtcOffsetSeconds(std::time_t at) noexcept {
  const unsigned long long value =
      static_cast<unsigned long long>(static_cast<long long>(at) * 10000000LL + kUnixEpochFileTime);
  FILETIME utc{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
  SYSTEMTIME utcFields, localFields;
  FILETIME local;
  if (!::FileTimeToSystemTime(&utc, &utcFields) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &utcFields, &localFields) ||
      !::SystemTimeToFileTime(&localFields, &local))
    return LocalUtcOffsetSecondsNow();
  return static_cast<long>((FileTimeValue(local) - FileTimeValue(utc)) / 10000000LL);
}

long LocalUtcOffsetSecondsNow() noexcept {
  // The base bias plus the standard or daylight bias, whichever is in effect now. A zone
  // without daylight-saving rules reports neither: its base bias alone applies.
  TIME_ZONE_INFORMATION zone;
  const DWORD which = ::GetTimeZoneInformation(&zone);
  if (which == TIME_ZONE_ID_INVALID) return 0;
  long bias = zone.Bias;
  if (which == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
  if (which == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
  return -bias * 60;
}

}  // namespace norvo
