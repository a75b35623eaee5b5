// Reads the zone offset afresh at every call: a long-running listing or a TZ change in a
// test must see the offset in force now, not one cached at start-up.
#include "platform/TimeZone.h"

namespace norvo {

long LocalUtcOffsetSeconds(std::time_t at) noexcept {
  tzset();
  std::tm local{};
  if (!localtime_r(&at, &local)) return 0;
  return local.tm_gmtoff;
}

long LocalUtcOffsetSecondsNow() noexcept { return LocalUtcOffsetSeconds(std::time(nullptr)); }

}  // namespace norvo
