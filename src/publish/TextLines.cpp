// Line joining for page and document bodies.
#include "publish/TextLines.h"

namespace norvo {

// Turns lists of lines, or text with mixed line breaks, into bodies whose lines end in CR LF;
// empty input gives an empty string.
std::string JoinLinesCrLf(const std::vector<std::string>& lines) {
  size_t size = 0;
  for (const std::string& l : lines) size += l.size() + 2;
  std::string out;
  out.reserve(size);
  for (const std::string& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

std::string RejoinLinesCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    out.append(text.substr(pos, end - pos));
    out += "\r\n";
    pos = end;
    // Takes at most one CR and then one LF, so "\r\n" counts as one break while "\n\n" leaves an
    // empty line between.
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  return out;
}

}  // namespace norvo
