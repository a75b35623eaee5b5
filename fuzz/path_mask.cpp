// Fuzz target: the path masks of action items and dispatching components. The first line of
// the input is a pattern, every further line a path to match against it. Checked:
//   - compiling either succeeds or fails with the mask message naming a position inside
//     the pattern or one past it;
//   - ASCII letters match without regard to case;
//   - patterns without sets match as a plain "*" / "?" matcher says;
//   - the pattern text through its item (normalised, compiled on first use) matches as the
//     compiled normalised pattern;
//   - a path without mask characters, used as its own pattern, matches itself;
//   - the module's own masks route as documented: "/" only the root, "/soap*" and "/wsdl*"
//     every path beginning with those letters.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "host/PathMask.h"
#include "host/WebExceptions.h"
#include "platform/Text.h"

using namespace norvo;
using namespace norvo::fuzz;

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string SwapCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    else if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Whole-text match of "*" (any run) and "?" (one character), other characters themselves
// without regard to ASCII case; dynamic programming over pattern and text.
bool ReferenceMatch(std::string_view pattern, std::string_view text) {
  std::vector<char> row(text.size() + 1, 0), next(text.size() + 1, 0);
  row[0] = 1;  // empty pattern matches empty text
  for (size_t p = 0; p < pattern.size(); ++p) {
    const char c = pattern[p];
    next.assign(text.size() + 1, 0);
    if (c == '*') {
      char reach = 0;
      for (size_t t = 0; t <= text.size(); ++t) {
        reach = reach || row[t];
        next[t] = reach;
      }
    } else {
      for (size_t t = 0; t < text.size(); ++t)
        if (row[t] && (c == '?' || Lower(c) == Lower(text[t]))) next[t + 1] = 1;
    }
    row.swap(next);
  }
  return row[text.size()] != 0;
}

bool HasMaskCharacter(std::string_view text) {
  return text.find_first_of("*?[") != std::string_view::npos;
}

const TMask& ModuleMask(int which) {
  static const TMask root("/"), soap(NormalizePathPattern("soap*")),
      wsdl(NormalizePathPattern("wsdl*"));
  return which == 0 ? root : which == 1 ? soap : wsdl;
}

void CheckPath(std::string_view pattern, const TMask* mask, std::string_view path) {
  if (mask) {
    const bool matches = mask->Matches(path);
    FUZZ_CHECK(mask->Matches(SwapCase(path)) == matches, "'%s' on '%s' depends on letter case",
               Printable(pattern).c_str(), Printable(path).c_str());
    if (pattern.find('[') == std::string_view::npos &&
        pattern.size() * path.size() <= 1000000)
      FUZZ_CHECK(ReferenceMatch(pattern, path) == matches, "'%s' on '%s' gives %d",
                 Printable(pattern).c_str(), Printable(path).c_str(), matches);
  }
  if (!HasMaskCharacter(path)) {
    const TMask self(path);  // no set, so it compiles
    FUZZ_CHECK(self.Matches(path), "'%s' does not match itself", Printable(path).c_str());
  }
  FUZZ_CHECK(ModuleMask(0).Matches(path) == (path == "/"), "root mask on '%s'",
             Printable(path).c_str());
  FUZZ_CHECK(ModuleMask(1).Matches(path) == StartsWithText(path, "/soap"), "soap mask on '%s'",
             Printable(path).c_str());
  FUZZ_CHECK(ModuleMask(2).Matches(path) == StartsWithText(path, "/wsdl"), "wsdl mask on '%s'",
             Printable(path).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = AsText(data, size);
  const std::string_view pattern = TakeLine(input);

  std::optional<TMask> mask;
  try {
    mask.emplace(pattern);
  } catch (const EMaskException& e) {
    // A message is a C string: with a NUL byte in the pattern it ends there.
    if (pattern.find('\0') == std::string_view::npos) {
      const std::string prefix = "'" + std::string(pattern) + "' is an invalid mask at (";
      const std::string message = e.Message();
      FUZZ_CHECK(message.rfind(prefix, 0) == 0 && message.back() == ')', "message '%s'",
                 Printable(message).c_str());
      const std::string number = message.substr(prefix.size(), message.size() - prefix.size() - 1);
      const long position = std::strtol(number.c_str(), nullptr, 10);
      FUZZ_CHECK(position >= 1 && static_cast<size_t>(position) <= pattern.size() + 1,
                 "position %ld in a pattern of %zu", position, pattern.size());
    }
  }

  // The item's form: normalised, compiled when first asked, failing the same way.
  const std::string normalised = NormalizePathPattern(pattern);
  FUZZ_CHECK(!normalised.empty() && normalised[0] == '/' &&
                 normalised.find('\\') == std::string::npos &&
                 NormalizePathPattern(normalised) == normalised,
             "'%s' normalised to '%s'", Printable(pattern).c_str(), Printable(normalised).c_str());
  std::optional<TMask> normalisedMask;
  try {
    normalisedMask.emplace(normalised);
  } catch (const EMaskException&) {
  }
  TPathMask item{std::string(pattern)};

  for (int lines = 0; !input.empty() && lines < 64; ++lines) {
    const std::string_view path = TakeLine(input);
    CheckPath(pattern, mask ? &*mask : nullptr, path);
    try {
      const bool matches = item.Matches(path);
      FUZZ_CHECK(normalisedMask && normalisedMask->Matches(path) == matches,
                 "item '%s' on '%s'", Printable(pattern).c_str(), Printable(path).c_str());
    } catch (const EMaskException&) {
      FUZZ_CHECK(!normalisedMask, "item '%s' fails where its normalised form compiles",
                 Printable(pattern).c_str());
    }
  }
  return 0;
}
