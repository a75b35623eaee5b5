// madvise wrappers; advice that the kernel refuses changes nothing but speed.
#include "platform/MemoryAdvice.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace norvo {

namespace {

// The whole pages inside [data, data + size): madvise wants page-aligned ranges.
bool WholePages(void* data, std::size_t size, void*& begin, std::size_t& length) noexcept {
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  auto from = reinterpret_cast<std::uintptr_t>(data);
  std::uintptr_t to = (from + size) / page * page;
  from = (from + page - 1) / page * page;
  if (to <= from) return false;
  begin = reinterpret_cast<void*>(from);
  length = to - from;
  return true;
}

}  // namespace

void PreferHugePages(void* data, std::size_t size) noexcept {
#ifdef MADV_HUGEPAGE
  // The kernel uses huge pages where 2 MiB-aligned stretches fall inside the range.
  void* begin;
  std::size_t length;
  if (size >= kLargeBufferSize && WholePages(data, size, begin, length))
    (void)madvise(begin, length, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

void ReleasePages(void* data, std::size_t size) noexcept {
  void* begin;
  std::size_t length;
  if (WholePages(data, size, begin, length)) (void)madvise(begin, length, MADV_DONTNEED);
}

}  // namespace norvo
