// FileHandle: owns one file descriptor and closes it; whole-buffer reads and writes.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

namespace norvo {

class FileHandle {
public:
  FileHandle() noexcept = default;
  explicit FileHandle(int fd) noexcept : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }

  int Get() const noexcept { return fd_; }
  bool IsOpen() const noexcept { return fd_ >= 0; }
  int Release() noexcept;
  // Closes now; false (errno set) when close reports an error.
  bool Close() noexcept;

  // Size in bytes by seeking to the end and back to the start; false (errno set) when
  // the file cannot seek.
  bool SeekSize(uint64_t& size) noexcept;
  // Size in bytes of the file whose fstat is `status`: its st_size when that is a plain
  // file's own length, else by seeking (device and pseudo files: /proc reports 0 and
  // refuses to seek to its end, which must stay a failure).
  bool Size(const struct stat& status, uint64_t& size) noexcept;

  // Reads exactly `count` bytes with as few calls as the kernel allows; false when the
  // file ends first (errno 0) or a read fails (errno set).
  bool ReadExactly(void* buffer, std::size_t count) noexcept;

  // Writes all `count` bytes, continuing after partial writes; false (errno set) when a
  // write fails or makes no progress.
  bool WriteAll(const void* data, std::size_t count) noexcept;

private:
  int fd_ = -1;
};

}  // namespace norvo
