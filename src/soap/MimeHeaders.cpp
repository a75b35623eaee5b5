// Header lines of a multipart part, kept as "name LF value LF" entries in one text.
#include "soap/MimeHeaders.h"

#include "platform/Text.h"

namespace norvo {

namespace {

void AppendLine(std::string& text, std::string_view s) {
  const std::size_t start = text.size();
  text += s;
  // Only the new bytes are scanned: the line feeds before `start` separate earlier entries and
  // must stay. Each call thus adds exactly one line feed, two per header, which the iterator
  // relies on.
  for (std::size_t i = start; i < text.size(); ++i)
    if (text[i] == '\n') text[i] = ' ';
  text += '\n';
}

}  // namespace

TMimeHeaders::value_type TMimeHeaders::const_iterator::operator*() const noexcept {
  const std::size_t nameEnd = text_.find('\n', at_);
  const std::size_t valueEnd = text_.find('\n', nameEnd + 1);
  return {text_.substr(at_, nameEnd - at_), text_.substr(nameEnd + 1, valueEnd - nameEnd - 1)};
}

TMimeHeaders::const_iterator& TMimeHeaders::const_iterator::operator++() noexcept {
  // Skips two line feeds. In "A\n1\nB\n2\n" the position goes from 0 to 4 to 8, the text size,
  // which equals end(). Must not be called at end(), where the failed search would wrap round to
  // the start.
  at_ = text_.find('\n', text_.find('\n', at_) + 1) + 1;
  return *this;
}

TMimeHeaders::TMimeHeaders(std::initializer_list<value_type> headers) {
  for (const auto& [name, value] : headers) Add(name, value);
}

void TMimeHeaders::Add(std::string_view name, std::string_view value) {
  AppendLine(text_, name);
  AppendLine(text_, value);
  ++count_;
}

std::string_view TMimeHeaders::Find(std::string_view name) const noexcept {
  for (const auto& [n, v] : *this)
    if (SameText(n, name)) return v;
  return {};
}

}  // namespace norvo
