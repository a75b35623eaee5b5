// Symbolic links made by a test: symlink(2) on Linux. On Windows CreateSymbolicLinkW;
// under wine, whose CreateSymbolicLinkW makes nothing, a Unix symbolic link made by
// /bin/ln at the place wine maps the name to: wine shows it as the file or folder it
// leads to (no reparse point), and resolves it when a handle's final path is asked for.
//
//   MakeSymlink("../outside.txt", dir / "up");   // target as text, "/" separators
//   RemoveTree(dir);   // under wine by rm -rf: wine cannot remove a Unix link it follows
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <vector>
#endif

#include <stdexcept>
#include <string>

#ifndef _WIN32
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#endif

namespace norvo {

#ifdef _WIN32

namespace detail {

using UnixFileName = char*(__cdecl*)(const wchar_t*);

// wine's own export that maps a Windows path to the Unix one; null outside wine.
inline UnixFileName WineUnixFileName() {
  static const auto function = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  return function;
}

inline std::wstring WidePath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

inline std::string UnixPath(const std::string& windowsPath) {
  char* unix = WineUnixFileName()(WidePath(windowsPath).c_str());
  if (!unix) throw std::runtime_error("wine_get_unix_file_name " + windowsPath + " failed");
  std::string path(unix);
  ::HeapFree(::GetProcessHeap(), 0, unix);
  return path;
}

// Whether `path` can be seen (a Unix link that leads nowhere cannot be, under wine).
inline bool Visible(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Waits until `done` holds, for at most a minute; what a Unix program started under wine
// did is seen only so: the handle wine gives for it does not wait for its end.
template <typename Done>
void AwaitUnix(Done done, const char* what) {
  for (int waited = 0; !done(); ++waited) {
    if (waited == 60000) throw std::runtime_error(std::string(what) + " did not finish");
    ::Sleep(1);
  }
}

inline std::wstring Quoted(const std::string& text) { return L"\"" + WidePath(text) + L"\""; }

// Runs /bin/sh -c SCRIPT with the given arguments as $1, $2, ... under wine, which starts
// Unix programs as they are.
inline void RunShell(const wchar_t* script, const std::vector<std::string>& arguments) {
  std::wstring commandLine = std::wstring(L"/bin/sh -c \"") + script + L"\" sh";
  for (const std::string& argument : arguments) commandLine += L" " + Quoted(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(L"Z:\\bin\\sh", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
    throw std::runtime_error("/bin/sh could not be started: " + std::to_string(::GetLastError()));
  if (info.hThread) ::CloseHandle(info.hThread);
  if (info.hProcess) ::CloseHandle(info.hProcess);
}

// The link `link` (a Windows path) to the Unix text `target`, then a marker file beside it
// that shows the link is made (the link itself may lead nowhere, and then cannot be seen).
inline void UnixSymlink(const std::string& target, const std::string& link) {
  const std::string marker = link + ".made";
  RunShell(L"ln -s -- \\\"$1\\\" \\\"$2\\\" && : > \\\"$3\\\"", {target, UnixPath(link), UnixPath(marker)});
  const std::wstring wideMarker = WidePath(marker);
  AwaitUnix([&] { return Visible(wideMarker); }, "ln -s");
  ::DeleteFileW(wideMarker.c_str());
}

}  // namespace detail

// Whether links are made as Unix links under wine.
inline bool UnderWine() { return detail::WineUnixFileName() != nullptr; }

// Makes `link` a symbolic link to `target`, a relative text with "/" or an absolute path.
inline void MakeSymlink(const std::string& target, const std::string& link, bool folder = false) {
  const bool absolute = target.size() > 2 && target[1] == ':';
  if (UnderWine()) {
    std::string unixTarget = absolute ? detail::UnixPath(target) : target;
    for (char& c : unixTarget)
      if (c == '\\') c = '/';
    detail::UnixSymlink(unixTarget, link);
    return;
  }
  std::string windowsTarget = target;
  for (char& c : windowsTarget)
    if (c == '/') c = '\\';
  const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  if (!::CreateSymbolicLinkW(detail::WidePath(link).c_str(), detail::WidePath(windowsTarget).c_str(), flags))
    throw std::runtime_error("CreateSymbolicLinkW " + link + " failed: " + std::to_string(::GetLastError()));
}

// Removes `path` with everything in it, links themselves rather than what they lead to.
inline void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  if (UnderWine()) {
    detail::RunShell(L"rm -rf -- \\\"$1\\\"", {detail::UnixPath(path)});
    const std::wstring wide = detail::WidePath(path);
    detail::AwaitUnix([&] { return !detail::Visible(wide); }, "rm -rf");
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(detail::WidePath(path), ignored);
}

#else

inline void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

inline void MakeSymlink(const std::string& target, const std::string& link, bool = false) {
  if (::symlink(target.c_str(), link.c_str()) != 0)
    throw std::runtime_error("symlink " + link + ": " + std::strerror(errno));
}

#endif

}  // namespace norvo
