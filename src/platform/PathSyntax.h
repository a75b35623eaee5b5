// How the system writes paths: which characters separate folders in the paths it gives
// (its own executable's path, its temporary folder), and which one it writes itself.
// Paths that clients send accept both "/" and "\" everywhere (FullPath.h).
#pragma once

#include <string>
#include <string_view>

namespace norvo {

#ifdef _WIN32
inline constexpr std::string_view kSystemSeparators = "/\\";
inline constexpr char kPreferredSeparator = '\\';
#else
inline constexpr std::string_view kSystemSeparators = "/";
inline constexpr char kPreferredSeparator = '/';
#endif

// `folder` with one separator at its end, ready for a name to be appended.
inline std::string FolderPrefix(std::string folder) {
  if (folder.empty() || kSystemSeparators.find(folder.back()) == std::string_view::npos)
    folder += kPreferredSeparator;
  return folder;
}

}  // namespace norvo
