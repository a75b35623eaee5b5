// Confinement by final paths: a path of a confined request must name a place inside the
// root, and every file and folder is then opened first and kept only when the system
// resolves the open handle to a place inside the root.
#include "platform/FileConfinement.h"

#include <windows.h>

#include "platform/FullPath.h"
#include "platform/windows/Handles.h"
#include "platform/windows/WideText.h"

namespace norvo {

namespace {

// A folder path without separators at its end, except the one of a drive's root ("C:\").
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && IsPathSeparator(path.back()) &&
         !(path.size() == 3 && path[1] == ':'))
    path.pop_back();
  return path;
}

// Equal without regard to letter case, as the file system compares names.
bool SameName(std::string_view a, std::string_view b) {
  const std::wstring wa = WideText(a), wb = WideText(b);
  return ::CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(),
                                static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

// The text after `prefix` when `path` is `prefix` or lies below it; "." for itself.
bool Below(std::string_view path, std::string_view prefix, std::string& relative) {
  if (prefix.empty() || path.size() < prefix.size()) return false;
  if (!SameName(path.substr(0, prefix.size()), prefix)) return false;
  path.remove_prefix(prefix.size());
  if (!path.empty() && !IsPathSeparator(path.front()) && !IsPathSeparator(prefix.back()))
    return false;
  while (!path.empty() && IsPathSeparator(path.front())) path.remove_prefix(1);
  relative = path.empty() ? std::string(".") : std::string(path);
  return true;
}

}  // namespace

FileConfinement FileConfinement::Beneath(std::string_view root) {
  FileConfinement c;
  c.confined_ = true;
  c.rootText_ = WithoutTrailingSeparators(ExpandFileName(root));
  FileHandle folder = OpenFolder(WideText(c.rootText_));
  const DWORD attributes = folder.IsOpen() ? AttributesOf(folder.Get()) : INVALID_FILE_ATTRIBUTES;
  const std::wstring real = folder.IsOpen() ? FinalPathOf(folder.Get()) : std::wstring();
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) || real.empty()) {
    c.unusable_ = true;
    return c;
  }
  c.rootReal_ = WithoutTrailingSeparators(Utf8Text(real));
  c.root_ = std::make_shared<FileHandle>(std::move(folder));
  return c;
}

bool FileConfinement::RelativeToRoot(std::string_view path, std::string& relative) const {
  return Below(path, rootText_, relative) || Below(path, rootReal_, relative);
}

bool FileConfinement::NamesBeneath(std::string_view path) const {
  std::string relative;
  return !confined_ || RelativeToRoot(path, relative);
}

bool FileConfinement::HoldsBeneath(void* handle) const {
  if (!confined_) return true;
  if (unusable_ || !root_) return false;
  const std::wstring final = FinalPathOf(handle);
  std::string relative;
  // Only the root's own final path counts: a final path never passes through a link.
  return !final.empty() && Below(Utf8Text(final), rootReal_, relative);
}

}  // namespace norvo
