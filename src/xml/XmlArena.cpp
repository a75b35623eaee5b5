// Block allocation for the document arena. Blocks are taken uninitialised: clearing them
// would touch pages a small document never uses.
#include "xml/XmlArena.h"

#include <algorithm>
#include <cstring>

namespace norvo {

void* XmlArena::AllocateSlow(std::size_t size) {
  // Room for the largest alignment the callers ask for.
  const std::size_t need = size + 16;
  if (need > nextBlockSize_ / 4 && need > kFirstBlock) {
    // A block of its own; the current block stays in use for what follows.
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(need));
    reserved_ += need;
    std::byte* p = blocks_.back().get();
    return p + (16 - reinterpret_cast<std::uintptr_t>(p) % 16) % 16;
  }
  const std::size_t blockSize = std::max(nextBlockSize_, need);
  blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(blockSize));
  reserved_ += blockSize;
  nextBlockSize_ = std::min(nextBlockSize_ * 2 + 64, kLargestBlock);
  next_ = blocks_.back().get();
  end_ = next_ + blockSize;
  next_ += (16 - reinterpret_cast<std::uintptr_t>(next_) % 16) % 16;
  void* p = next_;
  next_ += size;
  return p;
}

std::string_view XmlArena::Copy(std::string_view text) {
  if (text.empty()) return {};
  char* p = static_cast<char*>(Allocate(text.size(), 1));
  std::memcpy(p, text.data(), text.size());
  return {p, text.size()};
}

std::string_view XmlArena::Concat(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  if (size == 0) return {};
  char* const start = static_cast<char*>(Allocate(size, 1));
  char* p = start;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    std::memcpy(p, part.data(), part.size());
    p += part.size();
  }
  return {start, size};
}

}  // namespace norvo
