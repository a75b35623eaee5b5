// System error texts for file failures.
#include "platform/ErrorText.h"

#include <cerrno>
#include <cstring>

namespace norvo {

std::string_view TrimErrorText(std::string_view text) noexcept {
  while (!text.empty()) {
    unsigned char c = static_cast<unsigned char>(text.back());
    if (c > ' ' && c != 0x7F && c != '.') break;
    text.remove_suffix(1);
  }
  return text;
}

std::string SystemErrorText(int errnum) {
  char buffer[256];
  // The GNU strerror_r returns either buffer or a static text.
  const char* text = strerror_r(errnum, buffer, sizeof buffer);
  return std::string(TrimErrorText(text));
}

std::string FileError::Text() const {
  if (rootUnavailable) return std::string(kFileRootUnavailableText);
  return inUse ? std::string(kFileInUseText) : SystemErrorText(code);
}

FileError FileError::FromErrno() noexcept { return {errno != 0 ? errno : EIO, false}; }

}  // namespace norvo
