// Received byte-array arguments in files: into a target's replacement or a spare file.
#include "service/ReceivedBytes.h"

#include <cerrno>
#include <new>
#include <vector>

#include "platform/TemporaryFiles.h"

namespace norvo {

namespace {

// Bytes copied at a time from a spare file.
constexpr std::size_t kCopyStep = 256 * 1024;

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
  bytes->spare_ = OpenUnnamedFile(directory);
  if (!bytes->spare_.IsOpen()) bytes->writeFailed_ = true;
  return bytes;
}

bool TReceivedBytes::SparePossible(const std::string& directory) {
  return OpenUnnamedFile(directory).IsOpen();
}

std::shared_ptr<TReceivedBytes> TReceivedBytes::InFile(const std::string& path) {
  std::shared_ptr<TReceivedBytes> bytes(new TReceivedBytes());
  if (OpenForReadingNoFollow(path, bytes->spare_, &bytes->size_).Failed()) bytes->writeFailed_ = true;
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
  if (!spare_.Rewind()) return false;
  std::vector<char> buffer;
  try {
    buffer.resize(kCopyStep);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
  for (;;) {
    const long n = spare_.ReadSome(buffer.data(), kCopyStep);
    if (n < 0) return false;
    if (n == 0) return true;
    if (!file.Write(buffer.data(), static_cast<std::size_t>(n))) return false;
  }
}

bool TReceivedBytes::ReadAll(std::string& bytes) {
  if (!spare_.IsOpen() || !spare_.Rewind()) return false;
  bytes.resize(static_cast<std::size_t>(size_));
  return size_ == 0 || spare_.ReadExactly(bytes.data(), bytes.size());
}

}  // namespace norvo
