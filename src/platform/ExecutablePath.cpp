// Executable path from /proc/self/exe and the names derived from it.
#include "platform/ExecutablePath.h"

#include <unistd.h>

#include <optional>
#include <vector>

namespace norvo {

namespace {

std::string ReadSelfExe() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), size_t(n));
    buffer.resize(buffer.size() * 2);  // the name may have been cut: try a bigger buffer
  }
}

std::optional<TExecutableNames>& Current() {
  static std::optional<TExecutableNames> names;
  return names;
}

}  // namespace

TExecutableNames ExecutableNamesFrom(std::string_view exePath) {
  TExecutableNames n;
  n.path = exePath;
  if (exePath.empty()) return n;
  const size_t slash = exePath.rfind('/');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = exePath.rfind('.');
  if (dot == std::string_view::npos || dot < nameStart) dot = exePath.size();
  n.programName = exePath.substr(nameStart, dot - nameStart);
  n.adminFile = std::string(exePath.substr(0, dot)) + "_WSDLADMIN.INI";
  return n;
}

const TExecutableNames& RunningExecutable() {
  std::optional<TExecutableNames>& names = Current();
  if (!names) names = ExecutableNamesFrom(ReadSelfExe());
  return *names;
}

void OverrideRunningExecutable(std::string_view exePath) {
  Current() = ExecutableNamesFrom(exePath);
}

}  // namespace norvo
