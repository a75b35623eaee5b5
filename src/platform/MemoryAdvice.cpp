// madvise wrappers; advice that the kernel refuses changes nothing but speed.
#include "platform/MemoryAdvice.h"

#include <sys/mman.h>

#include <cstdint>

namespace norvo {

void PreferHugePages(void* data, std::size_t size) noexcept {
#ifdef MADV_HUGEPAGE
  if (size < kLargeBufferSize) return;
  // madvise wants a page-aligned start; the kernel uses huge pages where 2 MiB-aligned
  // stretches fall inside the range.
  constexpr std::uintptr_t kPage = 4096;
  auto begin = reinterpret_cast<std::uintptr_t>(data);
  std::uintptr_t end = begin + size;
  begin = (begin + kPage - 1) & ~(kPage - 1);
  end &= ~(kPage - 1);
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace norvo
