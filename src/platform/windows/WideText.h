// Text between the service (UTF-8) and the wide Windows API (UTF-16), so that no file name
// is lost in a conversion through a code page.
#pragma once

#include <string>
#include <string_view>

namespace norvo {

// UTF-8 to UTF-16; an invalid byte becomes U+FFFD.
std::wstring WideText(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate (which a Windows file name may hold) becomes "?",
// as an invalid byte of a name does on Linux.
std::string Utf8Text(std::wstring_view text);

}  // namespace norvo
