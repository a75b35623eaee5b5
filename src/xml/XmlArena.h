// The memory of one XML document: nodes, attributes and short texts are placed one after
// the other in a few large blocks and all freed together with the document. A parsed
// request then costs a small multiple of its markup, with no heap object per node, and
// nothing in it needs a destructor (so no recursion when a deep tree goes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace norvo {

class XmlArena {
public:
  XmlArena() = default;
  XmlArena(const XmlArena&) = delete;
  XmlArena& operator=(const XmlArena&) = delete;

  // Uninitialised room for `size` bytes aligned to `align` (a power of two, at most 16).
  void* Allocate(std::size_t size, std::size_t align) {
    std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
    if (size + pad > static_cast<std::size_t>(end_ - next_)) return AllocateSlow(size);
    void* p = next_ + pad;
    next_ += pad + size;
    return p;
  }

  // Objects placed here are never destroyed: only trivially destructible ones are allowed.
  template <class T, class... Args>
  T* Make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>);
    return std::construct_at(static_cast<T*>(Allocate(sizeof(T), alignof(T))),
                             std::forward<Args>(args)...);
  }

  // Room for `count` objects, not constructed yet.
  template <class T>
  T* MakeArray(std::size_t count) {
    static_assert(std::is_trivially_destructible_v<T>);
    return static_cast<T*>(Allocate(sizeof(T) * count, alignof(T)));
  }

  // A copy of `text` that lives as long as the arena.
  std::string_view Copy(std::string_view text);
  // The concatenation of the parts, in one piece.
  std::string_view Concat(std::initializer_list<std::string_view> parts);

  // A point to go back to: what is allocated after it can be given back at once, as long
  // as it all came from the same block.
  struct Mark {
    std::size_t blocks = 0;
    std::byte* next = nullptr;
  };
  Mark Position() const noexcept { return {blocks_.size(), next_}; }
  void RollBack(const Mark& mark) noexcept {
    if (mark.blocks == blocks_.size()) next_ = mark.next;
  }

  // Bytes taken from the system so far.
  std::size_t Reserved() const noexcept { return reserved_; }

private:
  void* AllocateSlow(std::size_t size);

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  std::size_t nextBlockSize_ = kFirstBlock;
  std::size_t reserved_ = 0;

  // Small documents (most requests) stay within one block; large ones grow to blocks of
  // a megabyte, and anything larger than a quarter block gets a block of its own.
  static constexpr std::size_t kFirstBlock = 4096 - 64;
  static constexpr std::size_t kLargestBlock = (1 << 20) - 64;
};

}  // namespace norvo
