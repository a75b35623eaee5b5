// Text between the service (UTF-8) and the wide Windows API (UTF-16), so that no file name
// is lost in a conversion through a code page.
#pragma once

#include <string>
#include <string_view>

namespace norvo {

// UTF-8 to UTF-16; an invalid byte becomes U+FFFD.
std::wstring WideText(std::string_view text);

// A path as UTF-16 for one call, converted on the stack when it fits: the calls that run
// while memory has run out (removing a temporary file, reading an attachment back into an
// answer already begun) must not need the heap. A longer path is converted on the heap,
// which may throw std::bad_alloc.
class WidePath {
public:
  explicit WidePath(std::string_view text);
  WidePath(const WidePath&) = delete;
  WidePath& operator=(const WidePath&) = delete;
  const wchar_t* c_str() const noexcept { return heap_.empty() ? stack_ : heap_.c_str(); }

private:
  static constexpr std::size_t kStackLength = 1024;  // UTF-16 units; one per UTF-8 byte at most
  wchar_t stack_[kStackLength + 1];
  std::wstring heap_;
};

// UTF-16 to UTF-8; an unpaired surrogate (which a Windows file name may hold) becomes "?",
// as an invalid byte of a name does on Linux.
std::string Utf8Text(std::wstring_view text);

}  // namespace norvo
