// Byte-wise escaping with a fast path for runs of plain ASCII, which is nearly all text.
#include "xml/XmlEscape.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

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

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Some byte of `w` equals `c`; no misses, and a hit is always real.
constexpr bool HasByte(std::uint64_t w, unsigned char c) {
  const std::uint64_t v = w ^ (kEveryByte * c);
  return ((v - kEveryByte) & ~v & kHighBits) != 0;
}

// Eight bytes at once: false only when none of them needs a look. Tab and line feed,
// plain in element content, count as a look here and are passed byte by byte.
template <Mode M>
constexpr bool MayNeedLook(std::uint64_t w) {
  if (((w | (w - kEveryByte * 0x20)) & kHighBits) != 0) return true;  // >= 0x80 or < 0x20
  // One test for two bytes: b | 2 is ">" only for "<" and ">", b | 4 is "&" only for '"'
  // and "&".
  if (M == Mode::Text) return HasByte(w, '&') || HasByte(w | kEveryByte * 2, '>');
  if (M == Mode::Attribute) return HasByte(w | kEveryByte * 4, '&') || HasByte(w, '<');
  return false;
}

// End of the run from `i` of bytes copied as they are.
template <Mode M>
std::size_t PlainRun(std::string_view s, std::size_t i) {
  static constexpr auto kTable = MakeTable<M>();
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  for (;;) {
    for (std::uint64_t w; i + 8 <= n; i += 8) {
      std::memcpy(&w, p + i, 8);
      if (MayNeedLook<M>(w)) break;
    }
    const std::size_t end = std::min(n, i + 8);
    for (; i < end; ++i)
      if (kTable[p[i]]) return i;
    if (i >= n) return n;
  }
}

template <Mode M>
void AppendEscaped(std::string& out, std::string_view s) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = PlainRun<M>(s, i);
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

std::size_t PlainTextLength(std::string_view text) noexcept {
  return PlainRun<Mode::Text>(text, 0);
}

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
