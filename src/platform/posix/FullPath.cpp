// Absolute paths against the working directory or the confinement's root, resolved as text.
#include "platform/FullPath.h"

#include <unistd.h>

#include <cerrno>

#include "platform/FileConfinement.h"

namespace norvo {

namespace {

std::string WorkingDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size())) {
      buffer.resize(buffer.find('\0'));
      return buffer;
    }
    if (errno != ERANGE) return "/";  // working directory gone: resolve against the root
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string ExpandFileName(std::string_view path) {
  if (path.empty()) return {};
  if (IsPathSeparator(path.front())) return ExpandFileName(path, "/");
  const FileConfinement& confinement = CurrentConfinement();
  if (confinement.Confined()) return ExpandFileName(path, confinement.RootText());
  return ExpandFileName(path, WorkingDirectory());
}

}  // namespace norvo
