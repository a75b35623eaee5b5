// Searching raw bytes backwards: the C library's memrchr where it has one.
#pragma once

#include <cstddef>
#include <cstring>

namespace norvo {

// The last byte `c` of [data, data + size), or nullptr.
inline const char* FindLastByte(const char* data, char c, std::size_t size) noexcept {
#if defined(__GLIBC__)
  return static_cast<const char*>(::memrchr(data, c, size));
#else
  while (size > 0)
    if (data[--size] == c) return data + size;
  return nullptr;
#endif
}

}  // namespace norvo
