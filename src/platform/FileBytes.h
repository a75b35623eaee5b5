// FileBytes: the contents of a file held open, read from its descriptor a window at a time
// when they are needed, so a large file is never held whole. The size is the one taken
// when the file was opened; a file that has less to give later (cut short by another
// writer) or whose read fails is reported as such, never padded.
//
// The window is the only buffer: it is made by the first read, so a caller that reads
// before it starts answering has everything it will need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/FileHandle.h"

namespace norvo {

class FileBytes {
public:
  // Most bytes read at once, and held.
  static constexpr std::size_t kWindowBytes = 256 * 1024;

  // Takes over `file`, open for reading at any offset, with `size` bytes; `path` names it
  // in failure texts.
  FileBytes(FileHandle file, std::uint64_t size, std::string path);
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  std::uint64_t Size() const noexcept { return size_; }

  // The bytes from `offset` on, as many as the window holds from there: at least
  // min(minimum, Size() - offset), at most kWindowBytes. Reads the file into the window
  // when it does not hold them. Empty when `offset` is at or past the end, and when the
  // file fails to give them (Failed() then tells). Throws std::bad_alloc only if the
  // window cannot be made, which happens on the first read.
  std::span<const std::uint8_t> At(std::uint64_t offset, std::size_t minimum);

  // Lets other processes lock the file again; the descriptor stays open and reads go on,
  // unless the window already holds the whole file, which then needs no descriptor. On
  // Windows a file opened without sharing is released only by closing it: a file that the
  // window holds whole is released now, a larger one when its FileBytes ends.
  void Unlock() noexcept;

  bool Failed() const noexcept { return failedAt_ != kNoFailure; }
  // Why the last read failed, as one line with the path, the position and the reason.
  std::string FailureText() const;

  // All the bytes in one array; throws EReadError "Stream read error" when they cannot be
  // read whole.
  std::vector<std::uint8_t> ReadAll();

private:
  static constexpr std::uint64_t kNoFailure = ~std::uint64_t{0};

  bool Fill(std::uint64_t offset) noexcept;

  FileHandle file_;
  std::uint64_t size_;
  std::string path_;
  std::unique_ptr<std::uint8_t[]> window_;
  std::size_t capacity_ = 0;
  std::uint64_t windowStart_ = 0;
  std::size_t windowLength_ = 0;
  std::uint64_t failedAt_ = kNoFailure;
  int failure_ = 0;  // system error of the failed read; 0 when the file ended early
};

}  // namespace norvo
