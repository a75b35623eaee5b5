// UTF-8 checks and conversions shared by the XML writer and the scalar text forms.
// Internal text is UTF-8; whatever is not valid UTF-8 becomes "?" byte by byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace norvo {

// Length of the valid UTF-8 sequence starting at s[i] (1..4), or 0 when the byte there
// does not start one (stray continuation, overlong form, surrogate, above U+10FFFF, cut off).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) noexcept;

bool IsValidUtf8(std::string_view s) noexcept;

// Copy of s with every byte that is not part of valid UTF-8 replaced by "?".
std::string SanitizeUtf8(std::string_view s);
// The same, appended to `out`: valid runs go in whole, without a copy of their own.
void AppendSanitizedUtf8(std::string& out, std::string_view s);

// Appends the UTF-8 form of a code point (no checks beyond the range).
void AppendUtf8(std::string& out, char32_t cp);

// ISO-8859-1 bytes to UTF-8.
std::string Latin1ToUtf8(std::string_view s);

}  // namespace norvo
