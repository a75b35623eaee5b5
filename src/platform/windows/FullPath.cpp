// Absolute paths through GetFullPathNameW: against the working directory, or against the
// confinement's root for a relative path. "." and ".." are resolved as text, "/" becomes "\".
#include "platform/FullPath.h"

#include <windows.h>

#include "platform/FileConfinement.h"
#include "platform/windows/WideText.h"

namespace norvo {

namespace {

// Relative to the working directory: neither "\x", "/x" nor "C:..." (a drive-relative
// "C:x" is left to the system, and to the confinement's check of where it leads).
bool IsRelative(std::string_view path) noexcept {
  if (path.empty() || IsPathSeparator(path.front())) return false;
  return !(path.size() >= 2 && path[1] == ':');
}

std::string FullPathName(std::string_view path) {
  const std::wstring wide = WideText(path);
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()),
                                       buffer.data(), nullptr);
    if (n == 0) return std::string(path);  // the open that follows reports why
    if (n < buffer.size()) return Utf8Text(std::wstring_view(buffer.data(), n));
    buffer.resize(n);
  }
}

}  // namespace

std::string ExpandFileName(std::string_view path) {
  if (path.empty()) return {};
  if (!IsValidPathText(path)) return std::string(path);
  const FileConfinement& confinement = CurrentConfinement();
  if (confinement.Confined() && IsRelative(path))
    return FullPathName(confinement.RootText() + "\\" + std::string(path));
  return FullPathName(path);
}

}  // namespace norvo
