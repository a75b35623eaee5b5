// DOS date-times: 32-bit local times with 2-second resolution, years 1980 to 2107.
// Bits 25-31 year-1980, 21-24 month, 16-20 day, 11-15 hour, 5-10 minute, 0-4 second/2.
#pragma once

#include <cstdint>

#include "platform/DateTime.h"

namespace norvo {

// Packs a local time given as seconds since 1970-01-01 00:00 local. An odd second is cut
// to the even one below; times outside the DOS range become its first or last moment.
uint32_t PackDosDateTime(int64_t localSeconds) noexcept;

// PackDosDateTime for the many times of one listing. gmtime_r, which the packing
// follows, counts leap seconds when the zone data lists them ("right/" zones); that is
// checked once, at construction, and where it does not, the fields are worked out here
// instead of through the C library's locked conversion per time.
class DosDateTimePacker {
public:
  DosDateTimePacker() noexcept;
  uint32_t Pack(int64_t localSeconds) const noexcept;

private:
  bool plainUtc_;
};

// Expands a DOS date-time to a TDateTime with 0 milliseconds; false when a field is out
// of range (month 0, 30 February, hour 24 ...).
bool TryDosDateTimeToDateTime(uint32_t dos, TDateTime& out) noexcept;

}  // namespace norvo
