// UTF-8 validation per RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
#include "xml/XmlUtf8.h"

#include <cstdint>
#include <cstring>

namespace norvo {

// Requires i < s.size(), because the lead byte is read without a bounds check.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  unsigned char c = p[i];
  if (c < 0x80) return 1;
  // The bound is tested before the byte is read, so a sequence cut off by the end of s yields 0
  // instead of an overread.
  auto cont = [&](std::size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
  // C0 and C1 could only start overlong forms, so they fall through to the final 0, as do stray
  // continuation bytes 80 to BF.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    unsigned char c1 = p[i + 1];
    if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
    if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    unsigned char c1 = p[i + 1];
    if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
    if (c == 0xF4 && c1 >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

bool IsValidUtf8(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = Utf8SequenceLength(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

namespace {
// Eight bytes at `p`, none with the high bit set.
bool AllAscii8(const unsigned char* p) noexcept {
  std::uint64_t w;
  // memcpy permits any alignment of p; the mask tests each byte's high bit, so byte order does not
  // matter.
  std::memcpy(&w, p, 8);
  return (w & 0x8080808080808080ull) == 0;
}
}  // namespace

std::string SanitizeUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  AppendSanitizedUtf8(out, s);
  return out;
}

void AppendSanitizedUtf8(std::string& out, std::string_view s) {
  // Valid text, nearly all of it ASCII, is appended in runs: one append per invalid byte
  // at most, not one per character.
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  // Bytes from done up to i are checked but not yet appended.
  std::size_t done = 0;
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    if (i + 8 <= n && AllAscii8(p + i)) {
      i += 8;
      continue;
    }
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = Utf8SequenceLength(s, i);
    if (len != 0) {
      i += len;
      continue;
    }
    // For "a", FF, "b" this appends "a" and "?", then sets done to 2; the final append adds "b".
    out.append(s.data() + done, i - done);
    out += '?';
    done = ++i;
  }
  out.append(s.data() + done, n - done);
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+20AC, for example, becomes E2 82 AC.
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

std::string Latin1ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Without the cast, a signed char such as E9 would turn into a huge code point and take the
  // four-byte branch; with it, the result is C3 A9.
  for (char c : s) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace norvo
