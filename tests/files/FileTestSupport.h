// Shared fixtures of the file tests: a fresh temporary folder per test, and guards that
// restore the working directory, TZ and umask a test changes.
#pragma once

#include "support/ZoneScope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  return timegm(&tm);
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
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

inline void SetWriteTime(const std::string& path, time_t seconds, long nanos = 0) {
  timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

inline mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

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
    std::string base = std::filesystem::temp_directory_path() / "norvo-files-XXXXXX";
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    // The physical path, as the working directory reports it.
    dir_ = std::filesystem::canonical(base).string();
    oldCwd_ = std::filesystem::current_path().string();
  }
  void TearDown() override {
    std::filesystem::current_path(oldCwd_);
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void EnterDir(const std::string& sub = "") {
    std::filesystem::current_path(sub.empty() ? dir_ : Path(sub));
  }

  std::string dir_;
  std::string oldCwd_;
};


class ScopedUmask {
public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

private:
  mode_t old_;
};

}  // namespace norvo::test
