// Textual path resolution, the way the original system resolved names before touching
// the disk: "a/link/.." is "a" whatever "link" points to.
#include "platform/FullPath.h"

#include <vector>

#include "platform/FileConfinement.h"
#include "platform/PathSyntax.h"

namespace norvo {

bool IsPathSeparator(char c) noexcept { return c == '/' || c == '\\'; }

std::size_t LastPathSeparator(std::string_view path) noexcept {
  return path.find_last_of("/\\");
}

bool IsValidPathText(std::string_view path) noexcept {
  return path.find('\0') == std::string_view::npos;
}

namespace {

// Splits at separators and applies "." and ".." to the components collected so far.
void AppendComponents(std::string_view path, std::vector<std::string_view>& parts) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsPathSeparator(path[end])) ++end;
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
}

}  // namespace

std::string ExpandFileName(std::string_view path, std::string_view base) {
  if (path.empty()) return {};
  std::vector<std::string_view> parts;
  if (!IsPathSeparator(path.front())) AppendComponents(base, parts);
  AppendComponents(path, parts);

  std::string result;
  for (std::string_view part : parts) {
    result += '/';
    result += part;
  }
  // "dir/" names the inside of dir and keeps its separator; the root is "/".
  if (result.empty() || IsPathSeparator(path.back())) result += '/';
  return result;
}

std::string PathInMessage(std::string_view expanded, std::string_view sent) {
  const FileConfinement& confinement = CurrentConfinement();
  std::string relative;
  if (!confinement.Confined() || confinement.RelativeToRoot(expanded, relative)) return std::string(expanded);
  std::string shown(sent);
  for (char& c : shown)
    if (IsPathSeparator(c)) c = kPreferredSeparator;
  return shown;
}

}  // namespace norvo
