// The header lines of one part of a multipart message, in the order received. They are
// held as one text, so that a part with millions of short header lines costs about its own
// size, not two strings per line.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

namespace norvo {

class TMimeHeaders {
public:
  // A name and its value; views into the list, valid while it is not changed.
  using value_type = std::pair<std::string_view, std::string_view>;

  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TMimeHeaders::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    const_iterator() = default;
    value_type operator*() const noexcept;
    const_iterator& operator++() noexcept;
    const_iterator operator++(int) noexcept {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator& other) const noexcept { return at_ == other.at_; }

  private:
    friend class TMimeHeaders;
    const_iterator(std::string_view text, std::size_t at) noexcept : text_(text), at_(at) {}
    std::string_view text_;
    std::size_t at_ = 0;
  };

  TMimeHeaders() = default;
  TMimeHeaders(std::initializer_list<value_type> headers);

  // Appends a header. Names and values come from single lines: a line feed in either
  // would end it, so it becomes a blank.
  void Add(std::string_view name, std::string_view value);
  // The value of the first header of that name (any letter case), or empty.
  std::string_view Find(std::string_view name) const noexcept;

  bool empty() const noexcept { return count_ == 0; }
  std::size_t size() const noexcept { return count_; }
  const_iterator begin() const noexcept { return {text_, 0}; }
  const_iterator end() const noexcept { return {text_, text_.size()}; }

  bool operator==(const TMimeHeaders& other) const noexcept = default;

private:
  // Each name and each value followed by a line feed.
  std::string text_;
  std::size_t count_ = 0;
};

}  // namespace norvo
