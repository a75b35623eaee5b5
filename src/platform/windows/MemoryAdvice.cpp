// Memory advice on Windows: there is no madvise, and the heap keeps the pages of a large
// block until it is freed; both hints change nothing but speed, so they are left out.
#include "platform/MemoryAdvice.h"

namespace norvo {

void PreferHugePages(void*, std::size_t) noexcept {}

void ReleasePages(void*, std::size_t) noexcept {}

}  // namespace norvo
