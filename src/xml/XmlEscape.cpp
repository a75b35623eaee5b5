// Byte-wise escaping with a fast path for runs of plain ASCII, which is nearly all text.
#include "xml/XmlEscape.h"

#include <array>
#include <cstdint>

#include "xml/XmlUtf8.h"

namespace norvo {

namespace {

enum class Mode { Text, Attribute, Raw };

// 0: copy as is; 1: needs a look (special, control, or non-ASCII).
template <Mode M>
constexpr std::array<std::uint8_t, 256> MakeTable() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = (c < 0x20 || c >= 0x80) ? 1 : 0;
  if (M == Mode::Text) {
    t['&'] = t['<'] = t['>'] = 1;
    t['\t'] = t['\n'] = 0;
  } else if (M == Mode::Attribute) {
    t['&'] = t['<'] = t['"'] = 1;
  } else {
    t['\t'] = t['\n'] = t['\r'] = 0;
  }
  return t;
}

template <Mode M>
void AppendEscaped(std::string& out, std::string_view s) {
  static constexpr auto kTable = MakeTable<M>();
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = i;
    while (run < n && !kTable[static_cast<unsigned char>(s[run])]) ++run;
    out.append(s.data() + i, run - i);
    i = run;
    if (i >= n) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      std::size_t len = Utf8SequenceLength(s, i);
      // U+FFFE and U+FFFF are not XML characters.
      bool nonChar = len == 3 && c == 0xEF && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
                     static_cast<unsigned char>(s[i + 2]) >= 0xBE;
      if (len == 0 || nonChar) {
        out += '?';
        i += len ? len : 1;
      } else {
        out.append(s.data() + i, len);
        i += len;
      }
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += '?'; break;  // other control characters are not XML characters
    }
    ++i;
  }
}

}  // namespace

void AppendEscapedText(std::string& out, std::string_view text) {
  AppendEscaped<Mode::Text>(out, text);
}

void AppendEscapedAttribute(std::string& out, std::string_view value) {
  AppendEscaped<Mode::Attribute>(out, value);
}

void AppendSanitized(std::string& out, std::string_view text) {
  AppendEscaped<Mode::Raw>(out, text);
}

std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscapedText(out, text);
  return out;
}

std::string EscapeAttribute(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  AppendEscapedAttribute(out, value);
  return out;
}

}  // namespace norvo
