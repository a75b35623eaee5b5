// System error texts from the C library.
#include "platform/ErrorText.h"

#include <cerrno>
#include <cstring>

namespace norvo {

std::string SystemErrorText(int errnum) {
  char buffer[256];
  // The GNU strerror_r returns either buffer or a static text.
  const char* text = strerror_r(errnum, buffer, sizeof buffer);
  return std::string(TrimErrorText(text));
}

FileError FileError::FromErrno() noexcept { return {errno != 0 ? errno : EIO, false}; }

}  // namespace norvo
