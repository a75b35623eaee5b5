// Windowed positional reads of a file held open without sharing.
#include "platform/FileBytes.h"

#include <windows.h>

#include <algorithm>

#include "platform/ErrorText.h"
#include "platform/Exception.h"

namespace norvo {

FileBytes::FileBytes(FileHandle file, std::uint64_t size, std::string path)
    : file_(std::move(file)), size_(size), path_(std::move(path)) {}

// After the close, At still works: every offset below size_ lies in the window, so Fill is not
// called again.
void FileBytes::Unlock() noexcept {
  // Share mode 0 holds until the handle is closed: only a file held whole in the window,
  // which is not read again, can let go now.
  if (windowStart_ == 0 && windowLength_ == size_ && size_ > 0) file_.Close();
}

// Needs offset < size_ and an allocated window. With a capacity of 100 and a size of 150, offset
// 120 wants 30 bytes.
bool FileBytes::Fill(std::uint64_t offset) noexcept {
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_, size_ - offset));
  std::size_t have = 0;
  // The buffer is about to be overwritten, so until the fill succeeds the window counts as empty
  // and At cannot hand out mixed bytes.
  windowLength_ = 0;
  while (have < want) {
    const long n = file_.ReadAt(offset + have, window_.get() + have, want - have);
    if (n < 0) {
      failure_ = static_cast<int>(::GetLastError());
      failedAt_ = offset + have;
      return false;
    }
    // The file is shorter than size_ promised. A failure_ of 0 marks this case for FailureText, as
    // there is no system error to name.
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

// Returns everything the window holds from `offset` on, often more than `minimum`, but less near
// the end of the file or when `minimum` exceeds the window. The next refill overwrites the bytes
// behind the span. An empty result means the end or a failed read.
std::span<const std::uint8_t> FileBytes::At(std::uint64_t offset, std::size_t minimum) {
  if (offset >= size_) return {};
  // A minimum of 0 counts as 1, so an offset just past the window causes a refill instead of an
  // empty span.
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
    // Each piece is the rest of the window: with 150 bytes and a window of 100, a fresh object
    // yields 100 bytes, then 50.
    const std::span<const std::uint8_t> piece = At(bytes.size(), 1);
    if (piece.empty()) throw EReadError("Stream read error");
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  }
  return bytes;
}

}  // namespace norvo
