// The usable size of a block from malloc, for code that counts the memory it holds.
#pragma once

#include <cstddef>
#include <cstdlib>

#include <malloc.h>

namespace norvo {

// Bytes usable in the block `p` returned by malloc or realloc (not null).
inline std::size_t AllocationSize(void* p) noexcept {
#ifdef _WIN32
  return ::_msize(p);
#else
  return ::malloc_usable_size(p);
#endif
}

}  // namespace norvo
