// Reading the administration file through the wide API.
#include "platform/AdminFile.h"

#include <windows.h>

#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "platform/FileHandle.h"
#include "platform/windows/WideText.h"

namespace norvo {

namespace {
// Takes the error code as an argument, because building the message may itself change the thread's
// last error.
[[noreturn]] void CannotOpen(const std::string& path, DWORD error) {
  throw EFOpenError("Cannot open file \"" + path + "\". " + SystemErrorText(static_cast<int>(error)));
}
}  // namespace

// An empty path or a missing file or folder gives nullopt, while a file that exists but is empty
// gives an empty string. Any other failure throws, so a file that cannot be read is not mistaken
// for one that is absent.
std::optional<std::string> ReadAdminFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // Shared with every reader and writer: an operator may be editing it.
  FileHandle file(::CreateFileW(WideText(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    CannotOpen(path, error);
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    const long n = file.ReadSome(buffer, sizeof buffer);
    if (n == 0) break;
    // A failure midway throws away what was read so far; a caller gets the whole text or an
    // exception.
    if (n < 0) CannotOpen(path, ::GetLastError());
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace norvo
