// flock-based exclusive open.
#include "platform/ExclusiveOpen.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/FileConfinement.h"
#include "platform/FullPath.h"
#include "platform/posix/LockedOpen.h"

namespace norvo {

namespace {
// How often a path may be switched under us before we call the file busy.
constexpr int kOpenAttempts = 8;
// How often a stale name is refreshed before its fault is answered: as often as a switched
// path is opened again, since a name replaced again and again stays stale that long.
constexpr int kStaleRefreshes = kOpenAttempts - 1;

// Whether a failure with `error`, after `refreshes` refreshes of the name, may come from a
// stale name and is worth a refresh and another try. ESTALE is that by definition, and so
// is ENOENT once the file was opened (it went between the open and the lock); ENOENT from
// the open itself only before the first refresh, so that a missing file is answered at once.
bool WorthRefreshing(int error, int refreshes, bool opened) noexcept {
  if (refreshes >= kStaleRefreshes) return false;
  if (error == ESTALE) return true;
  return error == ENOENT && (opened || refreshes == 0);
}

// Reads the name's folder again, first waiting a little longer each time: a client that
// keeps the stale name despite the listing (the kernel's cache of names, which GlusterFS
// lets hold for a second) gives it up once that time has passed. The waits add up to
// about 1.3 s over all refreshes; the first refresh does not wait.
bool RefreshAfterPause(const std::string& path, int refreshes) {
  if (refreshes > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20) * (1 << (refreshes - 1)));
  return RefreshName(path);
}

}  // namespace

bool RefreshName(const std::string& path) {
  const std::size_t sep = path.find_last_of('/');
  const std::string folder = sep == std::string::npos ? std::string(".") : sep == 0 ? std::string("/") : path.substr(0, sep);
  FileHandle dir(CurrentConfinement().Open(folder, O_RDONLY | O_DIRECTORY | O_NOCTTY));
  if (!dir.IsOpen()) return false;
  std::array<char, 32 * 1024> entries;
  for (;;) {
    const ssize_t n = ::getdents64(dir.Get(), entries.data(), entries.size());
    if (n == 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

void UnlockAndClose(FileHandle& file) noexcept {
  if (!file.IsOpen()) return;
  (void)::flock(file.Get(), LOCK_UN);
  file.Close();
}

// fstat(2) of the held file, its attributes fetched afresh: a FUSE file system (GlusterFS)
// would otherwise give what it kept of them for up to a second, which for a file another
// machine just wrote in place of the old one can be a size of 0 or a part. Local file
// systems take the call as a plain fstat.
int FreshStatus(const FileHandle& file, struct stat& st) noexcept {
  struct statx x;
  if (::statx(file.Get(), "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &x) != 0) return -1;
  st = {};
  st.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
  st.st_ino = x.stx_ino;
  st.st_mode = x.stx_mode;
  st.st_nlink = x.stx_nlink;
  st.st_uid = x.stx_uid;
  st.st_gid = x.stx_gid;
  st.st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
  st.st_size = static_cast<off_t>(x.stx_size);
  st.st_blksize = static_cast<blksize_t>(x.stx_blksize);
  st.st_blocks = static_cast<blkcnt_t>(x.stx_blocks);
  st.st_atim = {x.stx_atime.tv_sec, x.stx_atime.tv_nsec};
  st.st_mtim = {x.stx_mtime.tv_sec, x.stx_mtime.tv_nsec};
  st.st_ctim = {x.stx_ctime.tv_sec, x.stx_ctime.tv_nsec};
  return 0;
}

FileError LockExclusive(const FileHandle& file) noexcept {
  for (;;) {
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) == 0) return {};
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return FileError::InUse();
    return FileError::FromErrno();
  }
}

int StatRefreshing(const std::string& path, struct stat& st) {
  const FileConfinement& confinement = CurrentConfinement();
  for (int refreshes = 0;; ++refreshes) {
    if (confinement.Stat(path, st) == 0) return 0;
    const int error = errno;
    if (error != ESTALE || !WorthRefreshing(error, refreshes, false) || !RefreshAfterPause(path, refreshes)) {
      errno = error;
      return -1;
    }
  }
}

FileError OpenLocked(const std::string& path, int flags, FileHandle& out, struct stat* status) {
  if (!IsValidPathText(path)) return FileError::FromCode(EINVAL);
  const FileConfinement& confinement = CurrentConfinement();
  if (FileError error = confinement.Availability(); error.Failed()) return error;
  // Another machine's replace can leave this machine's view of the name stale for a
  // moment (GlusterFS): the open or the lock then fails with ESTALE or ENOENT, or the name
  // leads elsewhere than the file locked. Each such failure first refreshes the name.
  int refreshes = 0;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    FileHandle file(confinement.Open(path, flags));
    FileError error;
    if (!file.IsOpen()) error = FileError::FromErrno();
    else error = LockExclusive(file);
    if (error.Failed()) {
      if (!WorthRefreshing(error.code, refreshes, file.IsOpen()) || !RefreshAfterPause(path, refreshes))
        return error;
      ++refreshes;
      continue;
    }

    // The lock counts only if the path still leads to the locked file: an Upload that
    // replaced it between our open and flock would otherwise go unnoticed.
    struct stat held, named;
    if (FreshStatus(file, held) != 0) {
      error = FileError::FromErrno();
      if (!WorthRefreshing(error.code, refreshes, true) || !RefreshAfterPause(path, refreshes)) return error;
      ++refreshes;
      continue;
    }
    if (confinement.Stat(path, named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      if (status) *status = held;
      out = std::move(file);
      return {};
    }
    // Switched meanwhile, or a stale name: open again, after a refresh while one may help.
    if (refreshes < kStaleRefreshes && RefreshAfterPause(path, refreshes)) ++refreshes;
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
