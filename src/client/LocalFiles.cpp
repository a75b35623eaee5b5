// The client's local files (see LocalFiles.h).
#include "client/LocalFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "client/ClientErrors.h"
#include "platform/ErrorText.h"

namespace norvo::client {
namespace {

[[noreturn]] void ThrowLocal(const std::string& what, const std::string& path, int error) {
  throw UsageError(what + " \"" + path + "\": " + SystemErrorText(error));
}

// The mask can only be read by setting it, so it is put back at once. It belongs to the whole
// process and is 0 between the two calls.
mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

// For "C:\dir\a.txt" the last separator is at 6, so the result starts at 7: "a.txt".
std::string LastPathComponent(const std::string& path) {
  const std::size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// Both checks on `path` come before the temporary file is created, so a refused target leaves
// nothing on disk.
DownloadTarget::DownloadTarget(const std::string& path, bool replace)
    : path_(path), replace_(replace) {
  if (path == "-") {
    toStdout_ = true;
    return;
  }
  struct stat st {};
  // lstat looks at a link itself, so a symbolic link that points nowhere also counts as existing.
  if (lstat(path.c_str(), &st) == 0 && !replace)
    throw UsageError("\"" + path + "\" exists; give --force to replace it");
  // stat follows links, so a link to a folder is refused like the folder, even with `replace`.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw UsageError("\"" + path + "\" is a folder");

  // Hidden, beside the target: the rename stays on one file system.
  const std::size_t slash = path.rfind('/');
  // The slash stays with the folder: "out/a.bin" splits into "out/" and "a.bin", and the pattern
  // becomes "out/.a.bin.norvo-XXXXXX". Without a slash the folder is empty and the file goes into
  // the current one.
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = dir + "." + name + ".norvo-XXXXXX";
  // mkostemp replaces the X's in the buffer itself, so `pattern` must be writable and holds the
  // real name only after the call.
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) ThrowLocal("cannot create a file beside", path, errno);
  file_ = FileHandle(fd);
  tempPath_ = pattern;
  // mkostemp makes it private; the finished file gets the usual permissions.
  fchmod(fd, 0666 & ~CurrentUmask());
}

DownloadTarget::~DownloadTarget() {
  // A non-empty name means there is a file to remove. A failed Commit leaves the name set, so the
  // unfinished download goes away here too.
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
}

void DownloadTarget::Write(const std::uint8_t* data, std::size_t count) {
  if (toStdout_) {
    while (count > 0) {
      // write may take only part of the data, as a pipe often does, so the loop moves on by what
      // was accepted and repeats a call interrupted by a signal.
      const ssize_t n = write(STDOUT_FILENO, data, count);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw UsageError("cannot write to standard output: " + SystemErrorText(errno));
      data += n;
      count -= static_cast<std::size_t>(n);
    }
    return;
  }
  if (!file_.WriteAll(data, count)) ThrowLocal("cannot write", tempPath_, errno);
}

void DownloadTarget::Commit() {
  if (toStdout_) return;
  // On disk before it takes the final name: a crash after the rename must not leave an
  // empty or partial file there.
  if (fdatasync(file_.Get()) != 0) ThrowLocal("cannot write", tempPath_, errno);
  // Some file systems report a failed write only at close, so the result is checked before the
  // file gets its final name.
  if (!file_.Close()) ThrowLocal("cannot write", tempPath_, errno);
  // Without --force, a file that appeared meanwhile is not replaced either.
  const unsigned flags = replace_ ? 0 : RENAME_NOREPLACE;
  // With RENAME_NOREPLACE the kernel tests for the target and renames in one step, so no file can
  // slip in between, as it could after the constructor's check.
  if (renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, path_.c_str(), flags) != 0) {
    if (errno == EEXIST) throw UsageError("\"" + path_ + "\" exists; give --force to replace it");
    ThrowLocal("cannot rename the finished download to", path_, errno);
  }
  // The file now has its final name; clearing this keeps the destructor from unlinking the old
  // one.
  tempPath_.clear();
}

UploadSource OpenUploadSource(const std::string& path) {
  UploadSource source;
  if (path != "-") {
    source.file = FileHandle(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.file.IsOpen()) ThrowLocal("cannot open", path, errno);
    struct stat st {};
    // Asking the open descriptor rather than the path makes type and size those of the very file
    // that will be read.
    if (fstat(source.file.Get(), &st) != 0) ThrowLocal("cannot read", path, errno);
    if (!S_ISREG(st.st_mode)) throw UsageError("\"" + path + "\" is not a plain file; give - to send standard input");
    source.size = static_cast<std::uint64_t>(st.st_size);
    return source;
  }
  // Standard input: into a temporary file that has no name, so nothing is left behind.
  const char* tmp = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as not set.
  const std::string dir = tmp && *tmp ? tmp : "/tmp";
  source.file = FileHandle(open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  // Not every file system supports O_TMPFILE. The fallback creates a named file and unlinks it at
  // once; its data stay until the descriptor is closed.
  if (!source.file.IsOpen()) {
    std::string pattern = dir + "/norvo-stdin-XXXXXX";
    source.file = FileHandle(mkostemp(pattern.data(), O_CLOEXEC));
    if (!source.file.IsOpen()) ThrowLocal("cannot create a temporary file in", dir, errno);
    unlink(pattern.c_str());
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw UsageError("cannot read standard input: " + SystemErrorText(errno));
    if (n == 0) break;
    if (!source.file.WriteAll(buffer.data(), static_cast<std::size_t>(n)))
      ThrowLocal("cannot write a temporary file in", dir, errno);
    source.size += static_cast<std::uint64_t>(n);
  }
  // Writing left the position at the end, where the upload's first read would find no data.
  if (lseek(source.file.Get(), 0, SEEK_SET) != 0) ThrowLocal("cannot read back a temporary file in", dir, errno);
  return source;
}

}  // namespace norvo::client
