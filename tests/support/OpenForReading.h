// Opens a file for reading with the system's own call (sharing everything, as a POSIX open
// does), for tests that hand a FileHandle to the code under test.
#pragma once

#include <string>

#include "platform/FileHandle.h"

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#else
#include <fcntl.h>
#endif

namespace norvo {

inline FileHandle OpenForReading(const std::string& path) {
#ifdef _WIN32
  const std::wstring wide = std::filesystem::path(std::u8string(path.begin(), path.end())).wstring();
  return FileHandle(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
#else
  return FileHandle(open(path.c_str(), O_RDONLY | O_CLOEXEC));
#endif
}

}  // namespace norvo
