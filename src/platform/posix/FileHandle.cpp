// File descriptor ownership and full-length I/O loops.
#include "platform/FileHandle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace norvo {

// Owns one file descriptor, -1 standing for none, and wraps the system calls on it. Reads and
// writes cut off by a signal start again; other failures come back as false or a negative count.
// Sequential calls share the kernel's file position, which ReadAt neither uses nor moves.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

NativeFile FileHandle::Release() noexcept {
  NativeFile fd = fd_;
  fd_ = -1;
  return fd;
}

bool FileHandle::Close() noexcept {
  if (fd_ < 0) return true;
  // Linux releases the descriptor even when close fails; never retry.
  int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0;
}

// Leaves the position at the start, whatever it was before, so a size taken in mid-read loses the
// place.
bool FileHandle::SeekSize(uint64_t& size) noexcept {
  off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0 || ::lseek(fd_, 0, SEEK_SET) < 0) return false;
  size = static_cast<uint64_t>(end);
  return true;
}

bool FileHandle::Size(const struct stat& status, uint64_t& size) noexcept {
  // A status size of 0 is not taken as final, since block devices report it too; seeking decides.
  if (S_ISREG(status.st_mode) && status.st_size > 0) {
    size = static_cast<uint64_t>(status.st_size);
    return true;
  }
  return SeekSize(size);
}

bool FileHandle::Rewind() noexcept { return ::lseek(fd_, 0, SEEK_SET) == 0; }

long FileHandle::ReadSome(void* buffer, std::size_t count) noexcept {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, count);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

long FileHandle::ReadAt(uint64_t offset, void* buffer, std::size_t count) noexcept {
  for (;;) {
    // pread: the position is ours alone, whoever else reads the descriptor.
    const ssize_t n = ::pread(fd_, buffer, count, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

bool FileHandle::ReadExactly(void* buffer, std::size_t count) noexcept {
  auto* p = static_cast<char*>(buffer);
  while (count > 0) {
    ssize_t n = ::read(fd_, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      // Zero tells the caller that the data ended early, not that a read failed.
      errno = 0;
      return false;
    }
    p += n;
    // A short read goes on: 4 of 10 bytes leaves 6 to fetch.
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FileHandle::WriteAll(const void* data, std::size_t count) noexcept {
  const auto* p = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t n = ::write(fd_, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      // A write of 0 bytes sets no errno, and retrying could loop forever.
      errno = ENOSPC;
      return false;
    }
    p += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace norvo
