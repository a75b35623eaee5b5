// Hints to the kernel about how a large buffer will be used, and the reservations that
// give them before the memory is first touched.
#pragma once

#include <cstddef>

namespace norvo {

// Buffers from this size on are worth the advice.
constexpr std::size_t kLargeBufferSize = std::size_t{4} << 20;

// Asks for transparent huge pages over the page-aligned part of a large buffer that is
// about to be filled whole: one fault per 2 MiB instead of one per 4 KiB, which on a
// virtual machine costs more than the copy itself. Buffers below kLargeBufferSize are
// left alone.
void PreferHugePages(void* data, std::size_t size) noexcept;

// Memory that a large buffer no longer needs goes back in steps of at least this size:
// huge pages return whole and are soon handed out again cheaply, while small steps split
// them, which costs much more on a virtual machine.
constexpr std::size_t kReleaseStep = std::size_t{32} << 20;

// Gives the whole pages inside [data, data + size) back to the system; they read as zeros
// afterwards.
void ReleasePages(void* data, std::size_t size) noexcept;

// reserve(capacity) for a string or vector that is about to grow into it: a large new
// buffer gets the advice before anything touches it, the copy of the present contents
// included.
template <typename Buffer>
void ReserveLarge(Buffer& buffer, std::size_t capacity) {
  if (capacity <= buffer.capacity()) return;
  if (capacity < kLargeBufferSize) {
    buffer.reserve(capacity);
    return;
  }
  Buffer bigger;
  bigger.reserve(capacity);
  PreferHugePages(bigger.data(), bigger.capacity());
  bigger.insert(bigger.end(), buffer.begin(), buffer.end());
  buffer.swap(bigger);
}

// resize(size) for a buffer about to be overwritten whole.
template <typename Buffer>
void ResizeLarge(Buffer& buffer, std::size_t size) {
  ReserveLarge(buffer, size);
  buffer.resize(size);
}

}  // namespace norvo
