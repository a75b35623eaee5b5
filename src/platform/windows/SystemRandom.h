// Unpredictable values from the system (RtlGenRandom, through the C runtime's rand_s).
#pragma once

#include <string>

namespace norvo {

// A random 32-bit value; false when the system gives none.
bool SystemRandom(unsigned& value) noexcept;

// Twelve random characters for a file name nobody can guess.
std::wstring RandomNameSuffix();

}  // namespace norvo
