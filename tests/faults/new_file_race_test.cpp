// Two uploads of a file that does not exist yet: the second process to give the file its
// name must treat the file the first one created as an existing target, in use while
// another process holds it, instead of renaming over it.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/ExclusiveOpen.h"
#include "platform/FileReplacement.h"
#include "support/TempFolder.h"

namespace norvo {
namespace {
namespace fs = std::filesystem;

#ifdef _WIN32
constexpr char kSeparator = '\\';
// Replacing a folder is refused as CreateFile refuses it.
constexpr int kFolderTarget = ERROR_ACCESS_DENIED;
#else
constexpr char kSeparator = '/';
constexpr int kFolderTarget = EISDIR;
#endif

// Another process holds the file: on POSIX systems its lock, on Windows a sharing violation.
bool InUse(const FileError& claim) {
#ifdef _WIN32
  return claim.code == ERROR_SHARING_VIOLATION;
#else
  return claim.inUse;
#endif
}

class NewFileRace : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = MakeTempFolder("norvo-race");
    path_ = dir_ + kSeparator + "new.bin";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Begins a replacement of the missing file and writes "mine" into it.
  void BeginNew(FileReplacement& r) {
    ASSERT_FALSE(fs::exists(path_));
    ASSERT_FALSE(r.Begin(path_).Failed());
    ASSERT_TRUE(r.Write("mine", 4));
  }
  void Spit(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string Slurp() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::set<std::string> Names() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  std::string dir_, path_;
};

TEST_F(NewFileRace, FileCreatedAndHeldMeanwhileIsInUse) {
  {
    FileReplacement r;
    BeginNew(r);
    // Another upload created the file, and a download now holds it.
    Spit("theirs");
    FileHandle held;
    ASSERT_FALSE(OpenExclusiveForRead(path_, held).Failed());
    FileError claim;
    EXPECT_FALSE(r.Commit(claim));
    EXPECT_TRUE(InUse(claim)) << claim.code;
  }
  EXPECT_EQ(Slurp(), "theirs");
  EXPECT_EQ(Names(), std::set<std::string>{"new.bin"});
}

TEST_F(NewFileRace, FileCreatedMeanwhileAndReleasedIsReplacedWithItsPermissions) {
  {
    FileReplacement r;
    BeginNew(r);
    Spit("theirs");
#ifndef _WIN32
    ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
#endif
    FileError claim;
    EXPECT_TRUE(r.Commit(claim));
    EXPECT_FALSE(claim.Failed());
  }
  EXPECT_EQ(Slurp(), "mine");
#ifndef _WIN32
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
#endif
  EXPECT_EQ(Names(), std::set<std::string>{"new.bin"});
}

TEST_F(NewFileRace, FolderCreatedMeanwhileIsNotReplaced) {
  {
    FileReplacement r;
    BeginNew(r);
    ASSERT_TRUE(fs::create_directory(path_));
    FileError claim;
    EXPECT_FALSE(r.Commit(claim));
    EXPECT_EQ(claim.code, kFolderTarget);
  }
  EXPECT_TRUE(fs::is_directory(path_));
  EXPECT_EQ(Names(), std::set<std::string>{"new.bin"});
}

TEST_F(NewFileRace, StillMissingFileIsCreated) {
  {
    FileReplacement r;
    BeginNew(r);
    FileError claim;
    EXPECT_TRUE(r.Commit(claim));
  }
  EXPECT_EQ(Slurp(), "mine");
  EXPECT_EQ(Names(), std::set<std::string>{"new.bin"});
}

}  // namespace
}  // namespace norvo
