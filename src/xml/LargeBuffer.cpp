// madvise(MADV_HUGEPAGE) on the whole 2 MiB-aligned part of a buffer.
#include "xml/LargeBuffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace norvo {

void AdviseHugePages(void* data, std::size_t size) noexcept {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = 2u << 20;
  auto begin = reinterpret_cast<std::uintptr_t>(data);
  std::uintptr_t from = (begin + kHuge - 1) / kHuge * kHuge;
  std::uintptr_t to = (begin + size) / kHuge * kHuge;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace norvo
