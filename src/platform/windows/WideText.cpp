// UTF-8 and UTF-16 conversions through MultiByteToWideChar and WideCharToMultiByte.
#include "platform/windows/WideText.h"

#include <windows.h>

namespace norvo {

// Converts between UTF-8 and UTF-16 by calling the system twice, once to measure and once to fill
// a string of exactly that size. WidePath tries a single call into its own array first and falls
// back to WideText. Empty input returns early, because the system calls treat a length of 0 as an
// error.
std::wstring WideText(std::string_view text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

WidePath::WidePath(std::string_view text) {
  stack_[0] = L'\0';
  if (text.empty()) return;
  // Up to 1024 bytes give at most 1024 units, and the array has one more for the null.
  const int n = text.size() <= kStackLength
                    ? ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), stack_,
                                            static_cast<int>(kStackLength))
                    : 0;
  if (n > 0) {
    stack_[n] = L'\0';
    return;
  }
  // A non-empty heap_ is what makes c_str() leave the stack buffer.
  heap_ = WideText(text);
}

std::string Utf8Text(std::wstring_view text) {
  std::wstring clean(text);
  for (std::size_t i = 0; i < clean.size(); ++i) {
    const wchar_t c = clean[i];
    // D83D DE00 is kept as a pair, while D83D followed by "a" becomes "?".
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < clean.size() && clean[i + 1] >= 0xDC00 &&
        clean[i + 1] <= 0xDFFF) {
      ++i;  // a pair
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      clean[i] = L'?';
    }
  }
  if (clean.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, clean.data(), static_cast<int>(clean.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, clean.data(), static_cast<int>(clean.size()), utf8.data(), n,
                        nullptr, nullptr);
  return utf8;
}

}  // namespace norvo
