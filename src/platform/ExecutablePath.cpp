// The names derived from the executable's path.
#include "platform/ExecutablePath.h"

#include <optional>

#include "platform/PathSyntax.h"

namespace norvo {

namespace {

// Derives the service's names from the executable's path and keeps them for the process; the path
// is read on first use unless an override came earlier.
std::optional<TExecutableNames>& Current() {
  static std::optional<TExecutableNames> names;
  return names;
}

}  // namespace

TExecutableNames ExecutableNamesFrom(std::string_view exePath) {
  TExecutableNames n;
  n.path = exePath;
  if (exePath.empty()) return n;
  const size_t slash = exePath.find_last_of(kSystemSeparators);
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = exePath.rfind('.');
  // A dot in a folder name is no extension: "/srv/a.d/app" gives "app" and
  // "/srv/a.d/app_WSDLADMIN.INI".
  if (dot == std::string_view::npos || dot < nameStart) dot = exePath.size();
  n.programName = exePath.substr(nameStart, dot - nameStart);
  n.adminFile = std::string(exePath.substr(0, dot)) + "_WSDLADMIN.INI";
  return n;
}

const TExecutableNames& RunningExecutable() {
  std::optional<TExecutableNames>& names = Current();
  if (!names) names = ExecutableNamesFrom(ReadExecutablePath());
  return *names;
}

void OverrideRunningExecutable(std::string_view exePath) {
  // Assigns into the same object, so references returned earlier show the new names.
  Current() = ExecutableNamesFrom(exePath);
}

}  // namespace norvo
