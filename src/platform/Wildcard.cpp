// Mask matching with single-star backtracking: linear in practice, never exponential.
#include "platform/Wildcard.h"

#include "platform/Text.h"

namespace norvo {

namespace {

bool IsContinuationByte(char c) noexcept {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Length of the character (UTF-8 sequence) starting at `pos`.
std::size_t CharLength(std::string_view s, std::size_t pos) noexcept {
  std::size_t end = pos + 1;
  while (end < s.size() && IsContinuationByte(s[end])) ++end;
  return end - pos;
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) noexcept {
  // "x*.*" is "x*": the dot in the mask is not required in the name.
  while (mask.size() >= 3 && mask.substr(mask.size() - 3) == "*.*") {
    mask.remove_suffix(2);
  }
  // Only stars, as "*.*" ends up: every name, with no walk through it.
  if (!mask.empty() && mask.find_first_not_of('*') == std::string_view::npos) return true;

  std::size_t n = 0, m = 0;
  std::size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && mask[m] == '?') {
      ++m;
      n += CharLength(name, n);
    } else if (m < mask.size() && AsciiLower(mask[m]) == AsciiLower(name[n])) {
      ++m;
      ++n;
    } else if (starMask != std::string_view::npos) {
      // Let the last star swallow one more character and try again.
      m = starMask + 1;
      starName += CharLength(name, starName);
      n = starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace norvo
