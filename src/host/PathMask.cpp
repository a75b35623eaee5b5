// Pattern compilation and matching for request paths.
#include "host/PathMask.h"

#include "host/WebExceptions.h"
#include "platform/Text.h"

namespace norvo {

namespace {

// Compiles path patterns into tokens and matches whole request paths against them. The TMask
// constructor produces literals, one-character wildcards, runs and byte sets, and reports
// malformed sets through this helper; TMask::Matches then walks tokens and text side by side.
// TPathMask sits on top: it normalises the pattern text, compiles it at the first match and keeps
// the mask until the text changes.
[[noreturn]] void InvalidMask(std::string_view pattern, size_t position) {
  throw EMaskException("'" + std::string(pattern) + "' is an invalid mask at (" +
                       std::to_string(position) + ")");
}

// Where plain char is signed, a byte from 0x80 up would be negative and convert to a huge index
// into the 256-bit set.
unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

}  // namespace

TMask::TMask(std::string_view pattern) {
  size_t i = 0;
  const size_t n = pattern.size();
  while (i < n) {
    const char c = pattern[i];
    Token t{Kind::Literal, AsciiLower(c), {}};
    if (c == '*') {
      t.kind = Kind::AnyRun;
      ++i;
    } else if (c == '?') {
      t.kind = Kind::AnyChar;
      ++i;
    } else if (c != '[') {
      ++i;
    } else {
      t.kind = Kind::Set;
      ++i;
      bool negate = false;
      if (i < n && pattern[i] == '!') {
        negate = true;
        ++i;
      }
      bool empty = true;
      while (i < n && pattern[i] != ']') {
        // A "-" before "]" is itself; before anything else it is a range with no start.
        if (pattern[i] == '-' && i + 1 < n && pattern[i + 1] != ']') InvalidMask(pattern, i + 1);
        const char lo = pattern[i];
        char hi = lo;
        if (i + 2 < n && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
          hi = pattern[i + 2];
          i += 3;
        } else {
          ++i;
        }
        // A single character runs once because hi equals lo. The counter is wider than a byte so
        // that it can pass 255 and end the loop.
        for (unsigned b = Byte(lo); b <= Byte(hi); ++b) t.set.set(b);
        empty = false;
      }
      if (i >= n) InvalidMask(pattern, n + 1);  // "[" never closed
      if (empty) InvalidMask(pattern, i + 1);   // "[]" or "[!]"
      ++i;                                      // the "]"
      // Both letter cases must be added before the flip. "[!a]" first holds "a" and "A", then
      // everything except those two; flipping first would bring both back.
      for (unsigned b = 'a'; b <= 'z'; ++b) {
        const unsigned upper = b - 'a' + 'A';
        if (t.set.test(b) || t.set.test(upper)) {
          t.set.set(b);
          t.set.set(upper);
        }
      }
      if (negate) t.set.flip();
    }
    tokens_.push_back(t);
  }
}

bool TMask::Matches(std::string_view text) const noexcept {
  auto one = [&](const Token& t, char c) {
    switch (t.kind) {
      case Kind::Literal: return AsciiLower(c) == t.literal;
      case Kind::AnyChar: return true;
      case Kind::Set: return t.set.test(Byte(c));
      case Kind::AnyRun: break;
    }
    return false;
  };
  // Greedy walk that backtracks to the last "*": linear in practice, never exponential.
  size_t ti = 0, si = 0;
  size_t starToken = std::string::npos, starText = 0;
  while (si < text.size()) {
    if (ti < tokens_.size() && tokens_[ti].kind == Kind::AnyRun) {
      // The run begins by taking no characters; starText marks where its share of the text ends.
      starToken = ti++;
      starText = si;
    } else if (ti < tokens_.size() && one(tokens_[ti], text[si])) {
      ++ti;
      ++si;
    } else if (starToken != std::string::npos) {
      // Lets the last run take one more character and retries the tokens after it. For "*ab" on
      // "aab", "b" fails at the second "a", so the walk restarts there and matches.
      ti = starToken + 1;
      si = ++starText;
    } else {
      return false;
    }
  }
  while (ti < tokens_.size() && tokens_[ti].kind == Kind::AnyRun) ++ti;
  // Leftover tokens mean the text ended too early: "/soap?" does not match "/soap".
  return ti == tokens_.size();
}

std::string NormalizePathPattern(std::string_view pattern) {
  std::string p(pattern);
  for (char& c : p)
    if (c == '\\') c = '/';
  // An empty pattern becomes "/", which matches only the root path.
  if (p.empty() || p[0] != '/') p.insert(p.begin(), '/');
  return p;
}

void TPathMask::SetPattern(std::string pattern) {
  if (pattern == pattern_) return;
  pattern_ = std::move(pattern);
  compiled_.reset();
}

bool TPathMask::Matches(std::string_view path) const {
  // If compiling raises, compiled_ stays empty, so the next call compiles again and raises again.
  if (!compiled_) compiled_.emplace(NormalizePathPattern(pattern_));
  return compiled_->Matches(path);
}

}  // namespace norvo
