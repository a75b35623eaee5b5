// Two uploads of a file that does not exist yet: the second process to give the file its
// name must treat the file the first one created as an existing target, in use while
// another process holds it, instead of renaming over it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/ExclusiveOpen.h"
#include "platform/FileReplacement.h"

namespace norvo {
namespace {
namespace fs = std::filesystem;

class NewFileRace : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = "/tmp/norvo-race-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/new.bin";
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
    EXPECT_TRUE(claim.inUse);
  }
  EXPECT_EQ(Slurp(), "theirs");
  EXPECT_EQ(Names(), std::set<std::string>{"new.bin"});
}

TEST_F(NewFileRace, FileCreatedMeanwhileAndReleasedIsReplacedWithItsPermissions) {
  {
    FileReplacement r;
    BeginNew(r);
    Spit("theirs");
    ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
    FileError claim;
    EXPECT_TRUE(r.Commit(claim));
    EXPECT_FALSE(claim.Failed());
  }
  EXPECT_EQ(Slurp(), "mine");
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Names(), std::set<std::string>{"new.bin"});
}

TEST_F(NewFileRace, FolderCreatedMeanwhileIsNotReplaced) {
  {
    FileReplacement r;
    BeginNew(r);
    ASSERT_EQ(mkdir(path_.c_str(), 0755), 0);
    FileError claim;
    EXPECT_FALSE(r.Commit(claim));
    EXPECT_EQ(claim.code, EISDIR);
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
