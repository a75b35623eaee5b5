// Response bodies made of lines: every line followed by CR LF, the last one included.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norvo {

std::string JoinLinesCrLf(const std::vector<std::string>& lines);

// Splits at CR LF, LF or CR (a break at the very end opens no further line) and joins
// the lines again with CR LF after each.
std::string RejoinLinesCrLf(std::string_view text);

}  // namespace norvo
