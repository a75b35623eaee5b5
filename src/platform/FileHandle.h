// FileHandle: owns one open file of the system (a file descriptor on POSIX systems, a
// HANDLE on Windows) and closes it; whole-buffer reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef _WIN32
struct stat;
#endif

namespace norvo {

#ifdef _WIN32
using NativeFile = void*;  // HANDLE; null when none (INVALID_HANDLE_VALUE is taken as none)
#else
using NativeFile = int;  // file descriptor; -1 when none
#endif

class FileHandle {
public:
  FileHandle() noexcept = default;
  explicit FileHandle(NativeFile file) noexcept : fd_(Normalized(file)) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }

  NativeFile Get() const noexcept { return fd_; }
  bool IsOpen() const noexcept { return fd_ != kNone; }
  NativeFile Release() noexcept;
  // Closes now; false (the system's error set) when closing reports an error.
  bool Close() noexcept;

  // Size in bytes by seeking to the end and back to the start; false (the system's
  // error set) when the file cannot seek.
  bool SeekSize(uint64_t& size) noexcept;
#ifndef _WIN32
  // Size in bytes of the file whose fstat is `status`: its st_size when that is a plain
  // file's own length, else by seeking (device and pseudo files: /proc reports 0 and
  // refuses to seek to its end, which must stay a failure).
  bool Size(const struct stat& status, uint64_t& size) noexcept;
#endif

  // Moves the position back to the start; false when the file cannot seek.
  bool Rewind() noexcept;
  // One read of up to `count` bytes at the position: the count read, 0 at the end, -1
  // when the read fails (the system's error set).
  long ReadSome(void* buffer, std::size_t count) noexcept;
  // Up to `count` bytes from `offset`, leaving the position alone where the system
  // allows (pread): the count read, 0 at the end, -1 when the read fails.
  long ReadAt(uint64_t offset, void* buffer, std::size_t count) noexcept;

  // Reads exactly `count` bytes with as few calls as the system allows; false when the
  // file ends first (error 0) or a read fails (the system's error set).
  bool ReadExactly(void* buffer, std::size_t count) noexcept;

  // Writes all `count` bytes, continuing after partial writes; false (the system's error
  // set) when a write fails or makes no progress.
  bool WriteAll(const void* data, std::size_t count) noexcept;

private:
#ifdef _WIN32
  static constexpr NativeFile kNone = nullptr;
  static NativeFile Normalized(NativeFile file) noexcept {
    return file == reinterpret_cast<NativeFile>(~std::uintptr_t{0}) ? kNone : file;
  }
#else
  static constexpr NativeFile kNone = -1;
  static constexpr NativeFile Normalized(NativeFile file) noexcept { return file; }
#endif
  NativeFile fd_ = kNone;
};

}  // namespace norvo
