// Small text helpers shared by every layer: ASCII case folding and trimming.
#pragma once

#include <string>
#include <string_view>

namespace norvo {

char AsciiUpper(char c) noexcept;
char AsciiLower(char c) noexcept;
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// Equal ignoring ASCII letter case.
bool SameText(std::string_view a, std::string_view b) noexcept;
bool StartsWithText(std::string_view s, std::string_view prefix) noexcept;

// Removes leading and trailing characters with a code of 32 or less.
std::string_view TrimControl(std::string_view s) noexcept;

}  // namespace norvo
