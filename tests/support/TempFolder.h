// A fresh folder below /tmp (on Windows: the user's temporary folder) for one test,
// removed with everything in it afterwards, and the whole-file reads and writes the tests
// use on it. On Windows its path and the names joined to it use "\", as the system shows
// paths in its messages.
#pragma once

#include <stdlib.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace norvo {

class TempFolder {
public:
#ifdef _WIN32
  explicit TempFolder(std::string_view prefix) {
    // GetFullPathNameW: the long form of the temporary folder, as the service shows it.
    wchar_t temp[MAX_PATH], full[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    GetLongPathNameW(temp, full, MAX_PATH);
    const std::filesystem::path base(full);
    for (unsigned attempt = GetTickCount() ^ GetCurrentProcessId(); ; attempt = attempt * 2654435761u + 1) {
      const std::filesystem::path candidate = base / (std::string(prefix) + "-" + std::to_string(attempt % 1000000));
      if (CreateDirectoryW(candidate.c_str(), nullptr)) {
        const std::u8string utf8 = candidate.u8string();
        path_.assign(utf8.begin(), utf8.end());
        break;
      }
      if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("CreateDirectory in " + base.string() + " failed");
    }
  }
#else
  explicit TempFolder(std::string_view prefix) {
    std::string pattern = "/tmp/" + std::string(prefix) + "-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern + " failed");
    path_ = pattern;
  }
#endif
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(std::filesystem::path(std::u8string(path_.begin(), path_.end())), ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Leaves the folder in place when this object goes.
  void Keep() { path_.clear(); }
#ifdef _WIN32
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
#else
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
#endif

private:
  std::string path_;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Makes a fresh folder as TempFolder does and returns its path; the caller removes it.
inline std::string MakeTempFolder(std::string_view prefix) {
  TempFolder folder(prefix);
  std::string path = folder.Path();
  folder.Keep();
  return path;
}

}  // namespace norvo
