// The local time zone as the C library sees it now (TZ honoured).
#pragma once

#include <ctime>

namespace norvo {

// Seconds east of UTC in force at the given moment (local = UTC + offset).
long LocalUtcOffsetSeconds(std::time_t at) noexcept;
// The same for the current moment.
long LocalUtcOffsetSecondsNow() noexcept;

}  // namespace norvo
