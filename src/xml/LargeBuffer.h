// Large result buffers (Base64 text and bytes, a request's text node): touching fresh
// memory page by page is slow on virtual machines, so such buffers ask for huge pages
// before they are first written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace norvo {

// Buffers from this size on are worth the advice.
constexpr std::size_t kLargeBufferSize = 4u << 20;

// Hints that [data, data + size) be backed by huge pages; no effect when unsupported.
void AdviseHugePages(void* data, std::size_t size) noexcept;

// resize(size) for a buffer about to be overwritten whole: large ones get the advice
// before the zero fill touches them.
template <typename Container>
void ResizeLarge(Container& buffer, std::size_t size) {
  if (size >= kLargeBufferSize && buffer.capacity() < size) {
    buffer.reserve(size);
    AdviseHugePages(buffer.data(), buffer.capacity());
  }
  buffer.resize(size);
}

}  // namespace norvo
