// Shared fixtures of the file tests: a fresh temporary folder per test, and guards that
// restore the working directory, TZ and umask a test changes. On Windows the folder is in
// the user's temporary folder and Path() joins names with "\", as the system shows paths;
// modes and the umask are POSIX only.
#pragma once

#include "support/ZoneScope.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "support/SymbolicLinks.h"
#include "support/TempFolder.h"

namespace norvo::test {

// Seconds since the epoch of a UTC date and time.
inline time_t Utc(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
#ifdef _WIN32
  return _mkgmtime(&tm);
#else
  return timegm(&tm);
#endif
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every name in a folder, dot-files included.
inline std::set<std::string> FolderNames(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

#ifdef _WIN32
inline void SetWriteTime(const std::string& path, time_t seconds, long nanos = 0) {
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  // 100-nanosecond steps since 1601.
  const unsigned long long ticks = (static_cast<unsigned long long>(seconds) + 11644473600ULL) * 10000000ULL +
                                   static_cast<unsigned long long>(nanos / 100);
  const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  const BOOL set = SetFileTime(file, nullptr, &time, &time);
  CloseHandle(file);
  ASSERT_TRUE(set) << path;
}
#else
inline void SetWriteTime(const std::string& path, time_t seconds, long nanos = 0) {
  timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

inline mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}
#endif

// A file of `size` bytes that takes no room: sparse on Linux; under wine SetEndOfFile
// becomes ftruncate, sparse too.
inline void SetSize(const std::string& path, long long size) {
#ifdef _WIN32
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER at{};
  at.QuadPart = size;
  const bool set = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  ASSERT_TRUE(set);
#else
  int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
#endif
}

// A folder made by the test.
inline void MakeFolder(const std::string& path) { ASSERT_TRUE(std::filesystem::create_directory(path)) << path; }

// "Class: message" of the exception `action` raises, or "" when it raises none.
template <typename Action>
std::string FaultOf(Action&& action) {
  try {
    action();
  } catch (const norvo::Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "";
}

// A folder made with mkdtemp, removed with everything in it afterwards.
class TempDirTest : public ::testing::Test {
protected:
  void SetUp() override {
#ifdef _WIN32
    dir_ = MakeTempFolder("norvo-files");
#else
    std::string base = std::filesystem::temp_directory_path() / "norvo-files-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    // The physical path, as the working directory reports it.
    dir_ = std::filesystem::canonical(base).string();
#endif
    oldCwd_ = std::filesystem::current_path().string();
  }
  void TearDown() override {
    std::filesystem::current_path(oldCwd_);
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    RemoveTree(dir_);
  }
#ifdef _WIN32
  std::string Path(std::string name) const {
    for (char& c : name)
      if (c == '/') c = '\\';
    return dir_ + "\\" + name;
  }
#else
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
#endif
  void EnterDir(const std::string& sub = "") {
    std::filesystem::current_path(sub.empty() ? dir_ : Path(sub));
  }

  std::string dir_;
  std::string oldCwd_;
};


#ifndef _WIN32
class ScopedUmask {
public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

private:
  mode_t old_;
};
#endif

}  // namespace norvo::test
