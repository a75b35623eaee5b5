// madvise wrappers; advice that the kernel refuses changes nothing but speed.
#include "platform/MemoryAdvice.h"

#include <sys/mman.h>

#include <cstdint>

namespace norvo {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

void PreferHugePages(void* data, std::size_t size) noexcept {
  if (size < 2 * kHugePage) return;
  // madvise wants a page-aligned start; the kernel uses huge pages where 2 MiB-aligned
  // stretches fall inside the range.
  auto begin = reinterpret_cast<std::uintptr_t>(data);
  std::uintptr_t end = begin + size;
  constexpr std::uintptr_t kPage = 4096;
  begin = (begin + kPage - 1) & ~(kPage - 1);
  end &= ~(kPage - 1);
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace norvo
