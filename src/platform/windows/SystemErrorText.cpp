// The system's error texts from FormatMessageW.
#include "platform/ErrorText.h"

#include <windows.h>

#include "platform/windows/WideText.h"

namespace norvo {

// Turns system error numbers into UTF-8 text, falling back to the bare number, and captures the
// calling thread's last error as a FileError.
std::string SystemErrorText(int errnum) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(errnum), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (n == 0 || !buffer) return "System error " + std::to_string(static_cast<unsigned>(errnum));
  std::string text = Utf8Text(std::wstring_view(buffer, n));
  ::LocalFree(buffer);
  return std::string(TrimErrorText(text));
}

FileError FileError::FromErrno() noexcept {
  // Read first, since another system call could replace it. A code of 0 becomes ERROR_GEN_FAILURE,
  // so the result still carries an error.
  const DWORD code = ::GetLastError();
  return {code != 0 ? static_cast<int>(code) : ERROR_GEN_FAILURE, false};
}

}  // namespace norvo
