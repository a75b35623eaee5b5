// Path patterns of action items and dispatching components: "*", "?", character sets
// with ranges and "!", ASCII letters without regard to case, whole-path match.
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvo {

// A compiled pattern. Compiling raises EMaskException "'%s' is an invalid mask at (%d)"
// for an unclosed "[", an empty set or a range without a first character; the position
// is 1-based, one past the end for a set left open.
class TMask {
public:
  explicit TMask(std::string_view pattern);
  bool Matches(std::string_view text) const noexcept;

private:
  enum class Kind { Literal, AnyChar, AnyRun, Set };
  struct Token {
    Kind kind;
    char literal;            // folded to lower case
    std::bitset<256> set;    // bytes matched by a set, both cases included
  };
  std::vector<Token> tokens_;
};

// "soap*" -> "/soap*": backslashes become "/" and a leading "/" is added when missing.
std::string NormalizePathPattern(std::string_view pattern);

// The pattern text of an item or component with its compiled mask, rebuilt only when the
// text changes. Compiling happens on first use, so an invalid pattern fails in dispatch.
class TPathMask {
public:
  explicit TPathMask(std::string pattern = {}) : pattern_(std::move(pattern)) {}
  const std::string& Pattern() const noexcept { return pattern_; }
  void SetPattern(std::string pattern);
  // Matches the path exactly as delivered (the path is not normalised).
  bool Matches(std::string_view path) const;

private:
  std::string pattern_;
  mutable std::optional<TMask> compiled_;  // built on first use
};

}  // namespace norvo
