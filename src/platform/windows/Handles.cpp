// Final paths and held folders.
#include "platform/windows/Handles.h"

#include <windows.h>

namespace norvo {

// Works from handles that are already open, so an answer describes the object held and not
// whatever its path may name by now.
std::wstring FinalPathOf(void* handle) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    // On success n leaves out the terminating null; a buffer too short gives the size needed with
    // it, so the loop grows and asks again.
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(n);
  }
  // Tested before the shorter prefix, which matches it too: "\\?\UNC\srv\data" becomes
  // "\\srv\data".
  if (buffer.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + buffer.substr(8);
  if (buffer.rfind(L"\\\\?\\", 0) == 0) return buffer.substr(4);
  return buffer;
}

FileHandle OpenFolder(const std::wstring& path) {
  // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
  return FileHandle(::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

unsigned long AttributesOf(void* handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return INVALID_FILE_ATTRIBUTES;
  return info.dwFileAttributes;
}

}  // namespace norvo
