// Hints to the kernel about how a large buffer will be used.
#pragma once

#include <cstddef>

namespace norvo {

// Asks for transparent huge pages over the page-aligned part of a large buffer that is
// about to be filled whole: one fault per 2 MiB instead of one per 4 KiB, which on a
// virtual machine costs more than the copy itself. Small buffers are left alone.
void PreferHugePages(void* data, std::size_t size) noexcept;

}  // namespace norvo
