// Download and Upload on real files: round trips, replacement, permissions, and the
// messages of every failure.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/FileTestSupport.h"
#include "platform/FileReplacement.h"
#include "service/NorvoTransferImpl.h"

using namespace norvo;
using namespace norvo::test;

namespace {

TByteDynArray Bytes(const std::string& s) { return TByteDynArray(s.begin(), s.end()); }
std::string Text(const TByteDynArray& b) { return std::string(b.begin(), b.end()); }

class Transfer : public TempDirTest {
protected:
  TNorvoTransfer service;
};

}  // namespace

TEST_F(Transfer, RoundTripsNewAndReplacedContent) {
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  std::string large(3 << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 131 + (i >> 9));
  const std::string contents[] = {"", allBytes, large, "x"};

  for (const std::string& content : contents) {
    SCOPED_TRACE(content.size());
    service.Upload(Path("file.bin"), Bytes(content));
    EXPECT_EQ(ReadBytes(Path("file.bin")), content);
    EXPECT_EQ(service.Download(Path("file.bin"))->ReadAll(), Bytes(content));
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(FolderNames(dir_), std::set<std::string>{"file.bin"});
  }
}

TEST_F(Transfer, UploadOverLongerFileLeavesExactlyTheNewBytes) {
  WriteBytes(Path("f.txt"), std::string(10000, 'o'));
  service.Upload(Path("f.txt"), Bytes("new"));
  EXPECT_EQ(ReadBytes(Path("f.txt")), "new");
}

TEST_F(Transfer, RelativePathsWithBothSeparators) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  EnterDir("sub");
  service.Upload("..\\up.txt", Bytes("up"));
  EXPECT_EQ(ReadBytes(Path("up.txt")), "up");
  EXPECT_EQ(Text(service.Download("../sub/..\\up.txt")->ReadAll()), "up");
}

TEST_F(Transfer, ExistingFileKeepsItsPermissionsNewFileFollowsUmask) {
  ScopedUmask mask(027);
  WriteBytes(Path("kept.txt"), "old");
  ASSERT_EQ(chmod(Path("kept.txt").c_str(), 0604), 0);
  service.Upload(Path("kept.txt"), Bytes("new"));
  EXPECT_EQ(ModeOf(Path("kept.txt")), 0604u);

  service.Upload(Path("fresh.txt"), Bytes("new"));
  EXPECT_EQ(ModeOf(Path("fresh.txt")), 0640u);
}

TEST_F(Transfer, ExistingFileKeepsItsOwnerWhereAllowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  WriteBytes(Path("owned.txt"), "old");
  ASSERT_EQ(chown(Path("owned.txt").c_str(), 65534, 65534), 0);
  service.Upload(Path("owned.txt"), Bytes("new"));
  struct stat st {};
  ASSERT_EQ(stat(Path("owned.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
}

TEST_F(Transfer, UploadThroughSymlinkReplacesTheFileItLeadsTo) {
  ASSERT_EQ(mkdir(Path("real").c_str(), 0755), 0);
  WriteBytes(Path("real/target.txt"), "old");
  ASSERT_EQ(symlink("real/target.txt", Path("link.txt").c_str()), 0);
  service.Upload(Path("link.txt"), Bytes("new"));

  struct stat st {};
  ASSERT_EQ(lstat(Path("link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadBytes(Path("real/target.txt")), "new");
  EXPECT_EQ(FolderNames(Path("real")), std::set<std::string>{"target.txt"});
}

TEST_F(Transfer, NewHiddenFileCanBeCreated) {
  service.Upload(Path(".fresh"), Bytes("x"));
  EXPECT_EQ(ReadBytes(Path(".fresh")), "x");
}

TEST_F(Transfer, OpenFailuresNameTheAbsolutePath) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  EnterDir("sub");
  struct Case { std::string arq; std::string expected; };
  const Case cases[] = {
      {"..\\missing.txt",
       "EFOpenError: Cannot open file \"" + dir_ + "/missing.txt\". No such file or directory"},
      {"nodir/../../sub/./x.txt",
       "EFOpenError: Cannot open file \"" + dir_ + "/sub/x.txt\". No such file or directory"},
      {"../sub", "EFOpenError: Cannot open file \"" + dir_ + "/sub\". Is a directory"},
      {"", "EFOpenError: Cannot open file \"\". No such file or directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(FaultOf([&] { service.Download(c.arq); }), c.expected) << c.arq;
}

TEST_F(Transfer, NamesWithNulBytesReachNoOtherFile) {
  // open(2) would stop at the NUL and use the file "a" instead.
  WriteBytes(Path("a"), "old");
  EnterDir();
  const std::string arq("a\0b", 3);
  EXPECT_EQ(FaultOf([&] { service.Download(arq); }).rfind("EFOpenError: Cannot open file", 0), 0u);
  EXPECT_EQ(FaultOf([&] { service.Upload(arq, Bytes("new")); }).rfind("EFCreateError: Cannot create file", 0), 0u);
  EXPECT_EQ(ReadBytes(Path("a")), "old");
  EXPECT_EQ(FolderNames(dir_), std::set<std::string>{"a"});
}

TEST_F(Transfer, CreateFailuresLeaveExistingContentAlone) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  WriteBytes(Path("readonly.txt"), "old");
  ASSERT_EQ(chmod(Path("readonly.txt").c_str(), 0444), 0);
  WriteBytes(Path(".hidden"), "old");
  WriteBytes(Path("plain.txt"), "old");
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0666), 0);
  ASSERT_EQ(symlink("nowhere", Path("dangling").c_str()), 0);
  EnterDir("sub");

  auto Create = [&](const std::string& path, const std::string& text) {
    return "EFCreateError: Cannot create file \"" + path + "\". " + text;
  };
  struct Case { std::string arq; std::string expected; };
  const Case cases[] = {
      {"nodir\\x.txt", Create(dir_ + "/sub/nodir/x.txt", "No such file or directory")},
      {"..\\readonly.txt", Create(dir_ + "/readonly.txt", "Permission denied")},
      {"../.hidden", Create(dir_ + "/.hidden", "Permission denied")},
      {"../pipe", Create(dir_ + "/pipe", "Permission denied")},
      {"../dangling", Create(dir_ + "/dangling", "Permission denied")},
      {"..", Create(dir_, "Is a directory")},
      {"../missingdir/", Create(dir_ + "/missingdir/", "Is a directory")},
      {"../plain.txt/x", Create(dir_ + "/plain.txt/x", "Not a directory")},
      {"", Create("", "No such file or directory")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FaultOf([&] { service.Upload(c.arq, Bytes("new")); }), c.expected) << c.arq;

  for (const char* name : {"readonly.txt", ".hidden", "plain.txt"}) EXPECT_EQ(ReadBytes(Path(name)), "old");
  EXPECT_EQ(FolderNames(dir_), (std::set<std::string>{"sub", "readonly.txt", ".hidden", "plain.txt",
                                                       "pipe", "dangling"}));
  EXPECT_TRUE(FolderNames(Path("sub")).empty());
}

// A web server may kill the program in the middle of an upload (a timeout, a client gone):
// neither the old content nor a stray temporary file may be what is left.
TEST_F(Transfer, ProcessKilledWhileWritingLeavesNothingBehind) {
  WriteBytes(Path("old.txt"), "old");
  for (const char* name : {"old.txt", "new.txt"}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FileReplacement file;
      if (file.Begin(Path(name)).Failed() || !file.Write("half of the new", 15)) _exit(2);
      ::kill(getpid(), SIGKILL);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << name << ": status " << status;
  }
  EXPECT_EQ(FolderNames(dir_), (std::set<std::string>{"old.txt"}));
  EXPECT_EQ(ReadBytes(Path("old.txt")), "old");
}

TEST_F(Transfer, DownloadOfTwoGigabytesOrMoreIsRefusedBeforeReading) {
  for (off_t size : {off_t(1) << 31, off_t(1) << 32, (off_t(1) << 32) + 10}) {
    int fd = open(Path("huge").c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);  // sparse: no disk used
    close(fd);
    EXPECT_EQ(FaultOf([&] { service.Download(Path("huge")); }), "ERangeError: Range check error") << size;
  }
}

TEST_F(Transfer, DownloadOfUnseekableFileIsReadErrorNotAHang) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0666), 0);
  EXPECT_EQ(FaultOf([&] { service.Download(Path("pipe")); }), "EReadError: Stream read error");
}

// A file whose size promises more than it holds (a kernel attribute file reports a page)
// fails while the first part is read, before anything is answered.
TEST_F(Transfer, DownloadOfFileShorterThanItsSizeIsReadError) {
  for (const char* path : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state",
                           "/sys/kernel/profiling"}) {
    struct stat st {};
    if (stat(path, &st) != 0 || st.st_size <= 0 || static_cast<off_t>(ReadBytes(path).size()) >= st.st_size)
      continue;
    EXPECT_EQ(FaultOf([&] { service.Download(path); }), "EReadError: Stream read error") << path;
    return;
  }
  GTEST_SKIP() << "no attribute file that is shorter than its size";
}

// The lock covers the open and the first read only: an Upload may replace the file while
// the opened content is still being read, which goes on whole.
TEST_F(Transfer, OpenedDownloadKeepsItsContentWhenTheFileIsReplaced) {
  const std::string oldContent(3 << 20, 'o');
  WriteBytes(Path("f.bin"), oldContent);
  const TFileByteArray opened = service.Download(Path("f.bin"));
  EXPECT_NO_THROW(service.Upload(Path("f.bin"), Bytes("new")));
  EXPECT_EQ(opened->Size(), oldContent.size());
  EXPECT_TRUE(opened->ReadAll() == Bytes(oldContent));
  EXPECT_EQ(service.Download(Path("f.bin"))->ReadAll(), Bytes("new"));
}
