// flock-based exclusive open.
#include "platform/ExclusiveOpen.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/FileConfinement.h"
#include "platform/FullPath.h"
#include "platform/posix/LockedOpen.h"

namespace norvo {

namespace {
// How often a path may be switched under us before we call the file busy.
constexpr int kOpenAttempts = 8;
}  // namespace

FileError LockExclusive(const FileHandle& file) noexcept {
  for (;;) {
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) == 0) return {};
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return FileError::InUse();
    return FileError::FromErrno();
  }
}

FileError OpenLocked(const std::string& path, int flags, FileHandle& out, struct stat* status) {
  if (!IsValidPathText(path)) return FileError::FromCode(EINVAL);
  const FileConfinement& confinement = CurrentConfinement();
  if (FileError error = confinement.Availability(); error.Failed()) return error;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    FileHandle file(confinement.Open(path, flags));
    if (!file.IsOpen()) return FileError::FromErrno();
    if (FileError error = LockExclusive(file); error.Failed()) return error;

    // The lock counts only if the path still leads to the locked file: an Upload that
    // replaced it between our open and flock would otherwise go unnoticed.
    struct stat held, named;
    if (::fstat(file.Get(), &held) != 0) return FileError::FromErrno();
    if (confinement.Stat(path, named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      if (status) *status = held;
      out = std::move(file);
      return {};
    }
  }
  return FileError::InUse();
}

FileError OpenExclusiveForRead(const std::string& path, FileHandle& out,
                               std::optional<std::uint64_t>* size) {
  FileHandle file;
  struct stat st;
  if (FileError error = OpenLocked(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, file, &st);
      error.Failed())
    return error;
  if (S_ISDIR(st.st_mode)) return FileError::FromCode(EISDIR);
  if (size) {
    std::uint64_t bytes = 0;
    if (file.Size(st, bytes))
      *size = bytes;
    else
      *size = std::nullopt;
  }
  out = std::move(file);
  return {};
}

}  // namespace norvo
