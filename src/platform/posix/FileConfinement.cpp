// Confinement through openat2: the kernel resolves every path of a confined request
// relative to the open root folder and refuses any step out of it.
#include "platform/FileConfinement.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>

#include "platform/FullPath.h"

namespace norvo {

namespace {

// How often a resolution disturbed by a concurrent rename is tried again.
constexpr int kResolveAttempts = 8;

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The text after `prefix` when `path` is `prefix` or lies below it; "." for itself.
bool Below(std::string_view path, std::string_view prefix, std::string& relative) {
  if (prefix.empty()) return false;
  if (prefix == "/") {
    if (path.empty() || path.front() != '/') return false;
  } else {
    if (path.substr(0, prefix.size()) != prefix) return false;
    path.remove_prefix(prefix.size());
    if (!path.empty() && path.front() != '/') return false;
  }
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  relative = path.empty() ? std::string(".") : std::string(path);
  return true;
}

}  // namespace

FileConfinement FileConfinement::Beneath(std::string_view root) {
  FileConfinement c;
  c.confined_ = true;
  c.rootText_ = WithoutTrailingSeparators(ExpandFileName(root));
  FileHandle folder(::open(c.rootText_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder.IsOpen()) {
    c.unusable_ = true;
    return c;
  }
  // The real path too, so that clients may name files by it.
  std::string self = "/proc/self/fd/" + std::to_string(folder.Get());
  char buffer[4096];
  const ssize_t n = ::readlink(self.c_str(), buffer, sizeof buffer);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer && buffer[0] == '/')
    c.rootReal_ = WithoutTrailingSeparators(std::string(buffer, static_cast<std::size_t>(n)));
  c.root_ = std::make_shared<FileHandle>(std::move(folder));
  return c;
}

bool FileConfinement::RelativeToRoot(std::string_view path, std::string& relative) const {
  return Below(path, rootText_, relative) || Below(path, rootReal_, relative);
}

int FileConfinement::OpenBeneath(const std::string& path, int flags, unsigned mode) const {
  std::string relative;
  if (unusable_ || !root_ || !RelativeToRoot(path, relative)) {
    errno = EACCES;
    return -1;
  }
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  // openat2 refuses a mode that the flags do not use.
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) how.mode = mode;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 0;; ++attempt) {
    const long fd = ::syscall(SYS_openat2, root_->Get(), relative.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if ((errno == EAGAIN || errno == EINTR) && attempt + 1 < kResolveAttempts) continue;
    // A way out of the root is a denied access, as on a folder without rights.
    if (errno == EXDEV) errno = EACCES;
    return -1;
  }
}

int FileConfinement::Open(const std::string& path, int flags, unsigned mode) const {
  if (!confined_) return ::open(path.c_str(), flags | O_CLOEXEC, mode);
  return OpenBeneath(path, flags, mode);
}

int FileConfinement::Stat(const std::string& path, struct stat& st) const {
  if (!confined_) return ::stat(path.c_str(), &st);
  FileHandle file(OpenBeneath(path, O_PATH, 0));
  if (!file.IsOpen()) return -1;
  return ::fstat(file.Get(), &st);
}

int FileConfinement::NameAt::Dir() const noexcept { return folder.IsOpen() ? folder.Get() : AT_FDCWD; }

int FileConfinement::Locate(const std::string& path, NameAt& out) const {
  out.folder.Close();
  if (!confined_) {
    out.name = path;
    return 0;
  }
  std::string relative;
  if (unusable_ || !RelativeToRoot(path, relative)) {
    errno = EACCES;
    return -1;
  }
  const std::size_t sep = relative.find_last_of('/');
  const std::string folder = sep == std::string::npos ? std::string(".") : relative.substr(0, sep);
  out.name = sep == std::string::npos ? relative : relative.substr(sep + 1);
  out.folder = FileHandle(OpenBeneath(rootText_ + "/" + folder, O_PATH | O_DIRECTORY, 0));
  return out.folder.IsOpen() ? 0 : -1;
}

}  // namespace norvo
