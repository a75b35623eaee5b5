// Exclusive creation, full write and removal of attachment files.
#include "soap/AttachmentFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace norvo {

namespace {

constexpr char kNoAccess[] = "No access to temporary file";
// Numbers tried before giving up: a directory crowded with our names is an error, not a
// reason to loop for ever.
constexpr int kMaxNumber = 100000;

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string TemporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? std::string(dir) : std::string("/tmp");
}

TAttachmentFile::TAttachmentFile(std::string_view bytes, const std::string& directory) {
  int first = 0;
  Create(bytes, directory, first);
}

TAttachmentFile::TAttachmentFile(std::string_view bytes, const std::string& directory,
                                 int& nextNumber) {
  Create(bytes, directory, nextNumber);
}

void TAttachmentFile::Create(std::string_view bytes, const std::string& directory,
                             int& nextNumber) {
  std::string base = directory;
  if (base.empty() || base.back() != '/') base += '/';
  base += kAttachmentFilePrefix;
  int fd = -1;
  for (int number = nextNumber; number < kMaxNumber; ++number) {
    std::string path = base + std::to_string(number);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      path_ = std::move(path);
      nextNumber = number + 1;
      break;
    }
    if (errno != EEXIST) break;
  }
  if (fd < 0) throw ESOAPAttachmentError(kNoAccess);
  const bool written = WriteAll(fd, bytes);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(path_.c_str());
    path_.clear();
    throw ESOAPAttachmentError(kNoAccess);
  }
}

TAttachmentFile::~TAttachmentFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace norvo
