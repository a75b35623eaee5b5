// HANDLE ownership and full-length I/O loops over ReadFile and WriteFile.
#include "platform/FileHandle.h"

#include <windows.h>

namespace norvo {

namespace {
// ReadFile and WriteFile take a 32-bit count.
constexpr std::size_t kMaxStep = 1u << 30;

// The cap of 1 GiB also keeps each count within a long, which has 32 bits on Windows.
DWORD Step(std::size_t count) noexcept {
  return static_cast<DWORD>(count < kMaxStep ? count : kMaxStep);
}
}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this check a self-move would close the handle it is meant to keep.
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

NativeFile FileHandle::Release() noexcept {
  NativeFile fd = fd_;
  fd_ = kNone;
  return fd;
}

// The handle is forgotten even when CloseHandle fails, so it is not closed twice; closing an empty
// object succeeds.
bool FileHandle::Close() noexcept {
  if (fd_ == kNone) return true;
  const BOOL ok = ::CloseHandle(fd_);
  fd_ = kNone;
  return ok != 0;
}

// Finds the size by moving to the end and then back to the start, so the earlier position is lost.
bool FileHandle::SeekSize(uint64_t& size) noexcept {
  LARGE_INTEGER end{};
  if (!::SetFilePointerEx(fd_, LARGE_INTEGER{}, &end, FILE_END)) return false;
  if (!::SetFilePointerEx(fd_, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return false;
  size = static_cast<uint64_t>(end.QuadPart);
  return true;
}

bool FileHandle::Rewind() noexcept {
  return ::SetFilePointerEx(fd_, LARGE_INTEGER{}, nullptr, FILE_BEGIN) != 0;
}

// May return fewer bytes than asked; 0 is the end and -1 a failure, with the reason in
// GetLastError.
long FileHandle::ReadSome(void* buffer, std::size_t count) noexcept {
  DWORD n = 0;
  if (!::ReadFile(fd_, buffer, Step(count), &n, nullptr)) {
    // The writer of a pipe went away: the end, as on POSIX systems.
    return ::GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return static_cast<long>(n);
}

long FileHandle::ReadAt(uint64_t offset, void* buffer, std::size_t count) noexcept {
  OVERLAPPED at{};
  // The offset travels as two halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  if (!::ReadFile(fd_, buffer, Step(count), &n, &at))
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return static_cast<long>(n);
}

bool FileHandle::ReadExactly(void* buffer, std::size_t count) noexcept {
  auto* p = static_cast<char*>(buffer);
  while (count > 0) {
    const long n = ReadSome(p, count);
    if (n < 0) return false;
    // An early end is no system error, so the last error is cleared to let the caller tell it from
    // a failed read.
    if (n == 0) {
      ::SetLastError(0);
      return false;
    }
    p += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FileHandle::WriteAll(const void* data, std::size_t count) noexcept {
  const auto* p = static_cast<const char*>(data);
  while (count > 0) {
    DWORD n = 0;
    if (!::WriteFile(fd_, p, Step(count), &n, nullptr)) return false;
    // A write that succeeds without taking a byte would repeat this loop forever, so it is
    // reported as a full disk.
    if (n == 0) {
      ::SetLastError(ERROR_DISK_FULL);
      return false;
    }
    p += n;
    count -= n;
  }
  return true;
}

}  // namespace norvo
