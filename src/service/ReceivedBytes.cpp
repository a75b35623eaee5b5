// Received byte-array arguments in files: into a target's replacement or a spare file.
#include "service/ReceivedBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <vector>

namespace norvo {

namespace {

// Bytes copied at a time from a spare file.
constexpr std::size_t kCopyStep = 256 * 1024;

// An unnamed file in `directory`; a named one removed at once where the file system
// cannot create unnamed files.
FileHandle OpenUnnamed(const std::string& directory) {
  std::string dir = directory.empty() ? std::string(".") : directory;
  FileHandle file(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (file.IsOpen() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return file;
  if (dir.back() != '/') dir += '/';
  std::string name = dir + "norvo-spare-XXXXXX";
  file = FileHandle(::mkostemp(name.data(), O_CLOEXEC));
  if (file.IsOpen()) ::unlink(name.c_str());
  return file;
}

}  // namespace

TReceivedBytes::~TReceivedBytes() = default;

std::shared_ptr<TReceivedBytes> TReceivedBytes::ForTarget(const std::string& path) {
  std::shared_ptr<TReceivedBytes> bytes(new TReceivedBytes());
  bytes->targetPath_ = path;
  bytes->replacement_ = std::make_unique<FileReplacement>();
  bytes->beginError_ = bytes->replacement_->Begin(path);
  // The lock and the temporary file are given up at once; only the reason stays.
  if (bytes->beginError_.Failed()) bytes->replacement_.reset();
  return bytes;
}

std::shared_ptr<TReceivedBytes> TReceivedBytes::Spare(const std::string& directory) {
  std::shared_ptr<TReceivedBytes> bytes(new TReceivedBytes());
  bytes->spare_ = OpenUnnamed(directory);
  if (!bytes->spare_.IsOpen()) bytes->writeFailed_ = true;
  return bytes;
}

bool TReceivedBytes::SparePossible(const std::string& directory) {
  return OpenUnnamed(directory).IsOpen();
}

std::shared_ptr<TReceivedBytes> TReceivedBytes::InFile(const std::string& path) {
  std::shared_ptr<TReceivedBytes> bytes(new TReceivedBytes());
  bytes->spare_ = FileHandle(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (bytes->spare_.IsOpen() && ::fstat(bytes->spare_.Get(), &st) == 0 && S_ISREG(st.st_mode))
    bytes->size_ = static_cast<std::uint64_t>(st.st_size);
  else
    bytes->writeFailed_ = true;
  return bytes;
}

void TReceivedBytes::Write(const void* data, std::size_t count) noexcept {
  size_ += count;
  if (writeFailed_ || count == 0) return;
  bool ok;
  if (replacement_) {
    ok = replacement_->Write(data, count);
  } else if (spare_.IsOpen()) {
    ok = spare_.WriteAll(data, count);
  } else {
    return;  // the target failed: its error is what counts
  }
  if (ok) return;
  // Disk full or a size limit: the space goes back now, the failure is raised later.
  writeFailed_ = true;
  replacement_.reset();
  spare_.Close();
}

bool TReceivedBytes::CopyTo(FileReplacement& file) noexcept {
  if (!spare_.IsOpen()) return false;
  if (::lseek(spare_.Get(), 0, SEEK_SET) != 0) return false;
  std::vector<char> buffer;
  try {
    buffer.resize(kCopyStep);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
  for (;;) {
    const ssize_t n = ::read(spare_.Get(), buffer.data(), kCopyStep);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!file.Write(buffer.data(), static_cast<std::size_t>(n))) return false;
  }
}

bool TReceivedBytes::ReadAll(std::string& bytes) {
  if (!spare_.IsOpen() || ::lseek(spare_.Get(), 0, SEEK_SET) != 0) return false;
  bytes.resize(static_cast<std::size_t>(size_));
  return size_ == 0 || spare_.ReadExactly(bytes.data(), bytes.size());
}

}  // namespace norvo
