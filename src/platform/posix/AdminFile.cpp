// Reading the administration file.
#include "platform/AdminFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "platform/FileHandle.h"

namespace norvo {

namespace {
// Reads a whole file into a string, keeping absence apart from failure: a missing file or empty
// path gives nullopt, an empty file gives an empty string, and other errors throw EFOpenError.
[[noreturn]] void CannotOpen(const std::string& path, int error) {
  throw EFOpenError("Cannot open file \"" + path + "\". " + SystemErrorText(error));
}
}  // namespace

std::optional<std::string> ReadAdminFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  FileHandle file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    CannotOpen(path, errno);
  }
  struct stat st;
  if (fstat(file.Get(), &st) != 0) CannotOpen(path, errno);
  // A read-only open succeeds on a directory, so it is refused here before any read.
  if (S_ISDIR(st.st_mode)) CannotOpen(path, EISDIR);
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(file.Get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the call before any bytes arrived, so repeating it loses nothing.
      if (errno == EINTR) continue;
      CannotOpen(path, errno);
    }
    text.append(buffer, size_t(n));
  }
  return text;
}

}  // namespace norvo
