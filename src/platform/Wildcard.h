// File name masks of the directory search: "*" matches any run of characters, "?" one
// character, ASCII letters match regardless of case, and a trailing "*.*" matches every
// name, with or without a dot.
#pragma once

#include <string_view>

namespace norvo {

bool MatchesMask(std::string_view name, std::string_view mask) noexcept;

}  // namespace norvo
