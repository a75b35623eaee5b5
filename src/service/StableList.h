// An append-only list whose elements never move: the first N live inside the list itself,
// the rest in a deque made on first need. The registries keep their start-up entries here,
// so filling them at start costs no allocation and entries can be pointed to.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <iterator>
#include <memory>

namespace norvo {

template <class T, std::size_t N>
class StableList {
public:
  template <class List, class Value>
  class Iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;

    Iterator() = default;
    Iterator(List* list, std::size_t index) : list_(list), index_(index) {}
    reference operator*() const { return (*list_)[index_]; }
    pointer operator->() const { return &(*list_)[index_]; }
    Iterator& operator++() { ++index_; return *this; }
    Iterator operator++(int) { Iterator old = *this; ++index_; return old; }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

  private:
    List* list_ = nullptr;
    std::size_t index_ = 0;
  };
  using iterator = Iterator<StableList, T>;
  using const_iterator = Iterator<const StableList, const T>;

  StableList() = default;
  StableList(const StableList&) = delete;
  StableList& operator=(const StableList&) = delete;

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  T& operator[](std::size_t i) { return i < N ? inline_[i] : (*more_)[i - N]; }
  const T& operator[](std::size_t i) const { return i < N ? inline_[i] : (*more_)[i - N]; }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }

  // Appends a copy; earlier elements keep their addresses.
  T& push_back(T value) {
    if (size_ < N) {
      inline_[size_] = std::move(value);
      return inline_[size_++];
    }
    if (!more_) more_ = std::make_unique<std::deque<T>>();
    more_->push_back(std::move(value));
    ++size_;
    return more_->back();
  }

  // Drops the elements from `size` on; the others stay where they are.
  void truncate(std::size_t size) noexcept {
    while (size_ > size) {
      if (size_ > N) {
        more_->pop_back();
      } else {
        inline_[size_ - 1] = T{};
      }
      --size_;
    }
  }

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

private:
  std::array<T, N> inline_{};
  std::size_t size_ = 0;
  std::unique_ptr<std::deque<T>> more_;
};

}  // namespace norvo
