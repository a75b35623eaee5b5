// Windowed positional reads of an open file.
#include "platform/FileBytes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/ErrorText.h"
#include "platform/Exception.h"
#include "platform/posix/LockedOpen.h"

namespace norvo {

FileBytes::FileBytes(FileHandle file, std::uint64_t size, std::string path)
    : file_(std::move(file)), size_(size), path_(std::move(path)) {
  // Read once from start to end: a larger read-ahead when the file is not cached. A file
  // that fits one window is read by a single call and needs no advice.
  if (size_ > kWindowBytes) (void)::posix_fadvise(file_.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
}

void FileBytes::Unlock() noexcept {
  // A file held whole in the window is not read again: it is closed here.
  if (windowStart_ == 0 && windowLength_ == size_ && size_ > 0) {
    UnlockAndClose(file_);
    return;
  }
  (void)::flock(file_.Get(), LOCK_UN);
}

bool FileBytes::Fill(std::uint64_t offset) noexcept {
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_, size_ - offset));
  std::size_t have = 0;
  windowLength_ = 0;
  while (have < want) {
    // pread: the position is ours alone, whoever else reads the descriptor.
    const ssize_t n = ::pread(file_.Get(), window_.get() + have, want - have,
                              static_cast<off_t>(offset + have));
    if (n < 0) {
      if (errno == EINTR) continue;
      failure_ = errno;
      failedAt_ = offset + have;
      return false;
    }
    if (n == 0) {
      failure_ = 0;
      failedAt_ = offset + have;
      return false;
    }
    have += static_cast<std::size_t>(n);
  }
  windowStart_ = offset;
  windowLength_ = have;
  failedAt_ = kNoFailure;
  return true;
}

std::span<const std::uint8_t> FileBytes::At(std::uint64_t offset, std::size_t minimum) {
  if (offset >= size_) return {};
  const std::uint64_t needed = std::min<std::uint64_t>(std::max<std::size_t>(minimum, 1), size_ - offset);
  const bool held = offset >= windowStart_ && offset + needed <= windowStart_ + windowLength_;
  if (!held) {
    if (!window_) {
      capacity_ = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, size_));
      window_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
    }
    if (!Fill(offset)) return {};
  }
  const std::size_t from = static_cast<std::size_t>(offset - windowStart_);
  return {window_.get() + from, windowLength_ - from};
}

std::string FileBytes::FailureText() const {
  std::string text = "Cannot read file \"" + path_ + "\" at byte " + std::to_string(failedAt_) +
                     " of " + std::to_string(size_) + ": ";
  text += failure_ != 0 ? SystemErrorText(failure_) : "it ended early";
  return text;
}

std::vector<std::uint8_t> FileBytes::ReadAll() {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(size_));
  while (bytes.size() < size_) {
    const std::span<const std::uint8_t> piece = At(bytes.size(), 1);
    if (piece.empty()) throw EReadError("Stream read error");
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  }
  return bytes;
}

}  // namespace norvo
