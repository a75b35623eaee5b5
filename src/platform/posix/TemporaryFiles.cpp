// Temporary and private files through open(2).
#include "platform/TemporaryFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace norvo {

std::string SystemTemporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? std::string(dir) : std::string("/tmp");
}

// An empty directory means the current one. On failure the returned handle is not open and errno
// still tells why.
FileHandle OpenUnnamedFile(const std::string& directory) {
  std::string dir = directory.empty() ? std::string(".") : directory;
  FileHandle file(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  // These three errors lead to the named fallback; EISDIR comes from kernels that do not know
  // O_TMPFILE and see a folder opened for writing. Anything else, such as ENOENT or EACCES, would
  // fail there as well and goes back to the caller.
  if (file.IsOpen() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return file;
  // The file system cannot create unnamed files: a name, removed at once.
  if (dir.back() != '/') dir += '/';
  std::string name = dir + "norvo-spare-XXXXXX";
  // mkostemp writes the chosen letters over the X's in place, so the unlink below removes the name
  // really created.
  file = FileHandle(::mkostemp(name.data(), O_CLOEXEC));
  if (file.IsOpen()) ::unlink(name.c_str());
  return file;
}

FileHandle CreatePrivateFile(const std::string& path, bool& nameTaken) {
  FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  // O_EXCL also refuses a symbolic link at the path, even a dangling one, so that counts as a
  // taken name too.
  nameTaken = !file.IsOpen() && errno == EEXIST;
  return file;
}

// `out` is assigned only on success. Asking for the size also demands a regular file: a folder,
// which open(2) accepts for reading, then fails with EINVAL.
FileError OpenForReadingNoFollow(const std::string& path, FileHandle& out,
                                 std::uint64_t* regularSize) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.IsOpen()) return FileError::FromErrno();
  if (regularSize) {
    struct stat st;
    if (::fstat(file.Get(), &st) != 0) return FileError::FromErrno();
    if (!S_ISREG(st.st_mode)) return FileError::FromCode(EINVAL);
    *regularSize = static_cast<std::uint64_t>(st.st_size);
  }
  out = std::move(file);
  return {};
}

bool RemoveFile(const std::string& path) noexcept { return ::unlink(path.c_str()) == 0; }

}  // namespace norvo
