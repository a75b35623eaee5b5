// Download and Upload on real files: round trips, replacement, permissions, and the
// messages of every failure. On Windows the texts are FormatMessage's and the rights are
// attributes; what only POSIX systems have (modes, owners, fork, pipes, /sys) is skipped.
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "files/FileTestSupport.h"
#include "platform/FileReplacement.h"
#include "service/NorvoTransferImpl.h"
#include "support/SymbolicLinks.h"
#include "support/SystemSkips.h"
#ifdef _WIN32
#include "windows/WindowsCgi.h"
#endif

using namespace norvo;
using namespace norvo::test;

namespace {

TByteDynArray Bytes(const std::string& s) { return TByteDynArray(s.begin(), s.end()); }
std::string Text(const TByteDynArray& b) { return std::string(b.begin(), b.end()); }

class Transfer : public TempDirTest {
protected:
  TNorvoTransfer service;
};

// The system's texts for the failures below.
#ifdef _WIN32
std::string SystemText(DWORD code) { return wintest::SystemText(code); }
const std::string kNoFile = SystemText(ERROR_FILE_NOT_FOUND);
const std::string kNoFolder = SystemText(ERROR_PATH_NOT_FOUND);
const std::string kDenied = SystemText(ERROR_ACCESS_DENIED);
const std::string kIsFolder = kDenied;  // Windows opens no folder as a file
const std::string kNotFolder = kNoFolder;
const std::string kNoName = kNoFolder;  // the empty path
const std::string kMissingFolderText = kNoFolder;  // "missing/" names no file
const bool kUnderWine = UnderWine();
#else
const std::string kNoFile = "No such file or directory";
const std::string kNoFolder = kNoFile;
const std::string kDenied = "Permission denied";
const std::string kIsFolder = "Is a directory";
const std::string kNotFolder = "Not a directory";
const std::string kNoName = kNoFile;
const std::string kMissingFolderText = kIsFolder;
const bool kUnderWine = false;
#endif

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
  MakeFolder(Path("sub"));
  EnterDir("sub");
  service.Upload("..\\up.txt", Bytes("up"));
  EXPECT_EQ(ReadBytes(Path("up.txt")), "up");
  EXPECT_EQ(Text(service.Download("../sub/..\\up.txt")->ReadAll()), "up");
}

TEST_F(Transfer, ExistingFileKeepsItsPermissionsNewFileFollowsUmask) {
#ifdef _WIN32
  NORVO_SKIP_ON_WINDOWS("permission bits and the umask");
#else
  ScopedUmask mask(027);
  WriteBytes(Path("kept.txt"), "old");
  ASSERT_EQ(chmod(Path("kept.txt").c_str(), 0604), 0);
  service.Upload(Path("kept.txt"), Bytes("new"));
  EXPECT_EQ(ModeOf(Path("kept.txt")), 0604u);

  service.Upload(Path("fresh.txt"), Bytes("new"));
  EXPECT_EQ(ModeOf(Path("fresh.txt")), 0640u);
#endif
}

TEST_F(Transfer, ExistingFileKeepsItsOwnerWhereAllowed) {
#ifdef _WIN32
  NORVO_SKIP_ON_WINDOWS("owners by uid and gid, given by root");
#else
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  WriteBytes(Path("owned.txt"), "old");
  ASSERT_EQ(chown(Path("owned.txt").c_str(), 65534, 65534), 0);
  service.Upload(Path("owned.txt"), Bytes("new"));
  struct stat st {};
  ASSERT_EQ(stat(Path("owned.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
#endif
}

TEST_F(Transfer, UploadThroughSymlinkReplacesTheFileItLeadsTo) {
  MakeFolder(Path("real"));
  WriteBytes(Path("real/target.txt"), "old");
  MakeSymlink("real/target.txt", Path("link.txt"));
  service.Upload(Path("link.txt"), Bytes("new"));

#ifndef _WIN32  // under wine a link is not seen as one
  struct stat st {};
  ASSERT_EQ(lstat(Path("link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
#endif
  EXPECT_EQ(ReadBytes(Path("link.txt")), "new");
  EXPECT_EQ(ReadBytes(Path("real/target.txt")), "new");
  EXPECT_EQ(FolderNames(Path("real")), std::set<std::string>{"target.txt"});
}

TEST_F(Transfer, NewHiddenFileCanBeCreated) {
  service.Upload(Path(".fresh"), Bytes("x"));
  EXPECT_EQ(ReadBytes(Path(".fresh")), "x");
}

TEST_F(Transfer, OpenFailuresNameTheAbsolutePath) {
  MakeFolder(Path("sub"));
  EnterDir("sub");
  struct Case { std::string arq; std::string expected; };
  const Case cases[] = {
      {"..\\missing.txt", "EFOpenError: Cannot open file \"" + Path("missing.txt") + "\". " + kNoFile},
      {"nodir/../../sub/./x.txt", "EFOpenError: Cannot open file \"" + Path("sub/x.txt") + "\". " + kNoFile},
      {"../sub", "EFOpenError: Cannot open file \"" + Path("sub") + "\". " + kIsFolder},
      {"", "EFOpenError: Cannot open file \"\". " + kNoName},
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
  MakeFolder(Path("sub"));
  WriteBytes(Path("readonly.txt"), "old");
  WriteBytes(Path(".hidden"), "old");
  WriteBytes(Path("plain.txt"), "old");
#ifdef _WIN32
  // The attributes that stand for the modes; no named pipe lives in a folder.
  ASSERT_TRUE(SetFileAttributesA(Path("readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesA(Path(".hidden").c_str(), FILE_ATTRIBUTE_HIDDEN));
  std::set<std::string> names = {"sub", "readonly.txt", ".hidden", "plain.txt", "dangling"};
#else
  ASSERT_EQ(chmod(Path("readonly.txt").c_str(), 0444), 0);
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0666), 0);
  std::set<std::string> names = {"sub", "readonly.txt", ".hidden", "plain.txt", "pipe", "dangling"};
#endif
  MakeSymlink("nowhere", Path("dangling"));
  EnterDir("sub");

  auto Create = [&](const std::string& path, const std::string& text) {
    return "EFCreateError: Cannot create file \"" + path + "\". " + text;
  };
  struct Case { std::string arq; std::string expected; };
  const Case cases[] = {
      {"nodir\\x.txt", Create(Path("sub/nodir/x.txt"), kNoFolder)},
      {"..\\readonly.txt", Create(Path("readonly.txt"), kDenied)},
      {"../.hidden", Create(Path(".hidden"), kDenied)},
#ifndef _WIN32
      {"../pipe", Create(Path("pipe"), kDenied)},
#endif
      {"..", Create(dir_, kIsFolder)},
      {"../missingdir/", Create(Path("missingdir/"), kMissingFolderText)},
      {"../plain.txt/x", Create(Path("plain.txt/x"), kNotFolder)},
      {"", Create("", kNoName)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FaultOf([&] { service.Upload(c.arq, Bytes("new")); }), c.expected) << c.arq;
  // Wine shows no Unix link that leads nowhere: there the name is free, and taken.
  if (!kUnderWine) {
    EXPECT_EQ(FaultOf([&] { service.Upload("../dangling", Bytes("new")); }), Create(Path("dangling"), kDenied));
  } else {
    names.erase("dangling");
  }

  for (const char* name : {"readonly.txt", ".hidden", "plain.txt"}) EXPECT_EQ(ReadBytes(Path(name)), "old");
  EXPECT_EQ(FolderNames(dir_), names);
  EXPECT_TRUE(FolderNames(Path("sub")).empty());
}

// A web server may kill the program in the middle of an upload (a timeout, a client gone):
// neither the old content nor a stray temporary file may be what is left.
TEST_F(Transfer, ProcessKilledWhileWritingLeavesNothingBehind) {
#ifdef _WIN32
  NORVO_SKIP_ON_WINDOWS("the writer is a forked child killed by SIGKILL; on Windows StreamedUpload kills the program");
#else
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
#endif
}

TEST_F(Transfer, DownloadOfTwoGigabytesOrMoreIsRefusedBeforeReading) {
  for (long long size : {1LL << 31, 1LL << 32, (1LL << 32) + 10}) {
    SetSize(Path("huge"), size);
    EXPECT_EQ(FaultOf([&] { service.Download(Path("huge")); }), "ERangeError: Range check error") << size;
  }
}

TEST_F(Transfer, DownloadOfUnseekableFileIsReadErrorNotAHang) {
#ifdef _WIN32
  NORVO_SKIP_ON_WINDOWS("a named pipe (FIFO) in a folder");
#else
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0666), 0);
  EXPECT_EQ(FaultOf([&] { service.Download(Path("pipe")); }), "EReadError: Stream read error");
#endif
}

// A file whose size promises more than it holds (a kernel attribute file reports a page)
// fails while the first part is read, before anything is answered.
TEST_F(Transfer, DownloadOfFileShorterThanItsSizeIsReadError) {
#ifdef _WIN32
  NORVO_SKIP_ON_WINDOWS("kernel attribute files in /sys");
#else
  for (const char* path : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state",
                           "/sys/kernel/profiling"}) {
    struct stat st {};
    if (stat(path, &st) != 0 || st.st_size <= 0 || static_cast<off_t>(ReadBytes(path).size()) >= st.st_size)
      continue;
    EXPECT_EQ(FaultOf([&] { service.Download(path); }), "EReadError: Stream read error") << path;
    return;
  }
  GTEST_SKIP() << "no attribute file that is shorter than its size";
#endif
}

// The lock covers the open and the first read only: an Upload may replace the file while
// the opened content is still being read, which goes on whole. On Windows a file larger
// than the first window stays held with share mode 0 until the answer is made: the Upload
// meanwhile is in use, and works once the download is done.
TEST_F(Transfer, OpenedDownloadKeepsItsContentWhenTheFileIsReplaced) {
  const std::string oldContent(3 << 20, 'o');
  WriteBytes(Path("f.bin"), oldContent);
  {
    const TFileByteArray opened = service.Download(Path("f.bin"));
#ifdef _WIN32
    EXPECT_EQ(FaultOf([&] { service.Upload(Path("f.bin"), Bytes("new")); }),
              "EFCreateError: Cannot create file \"" + Path("f.bin") + "\". " + SystemText(ERROR_SHARING_VIOLATION));
#else
    EXPECT_NO_THROW(service.Upload(Path("f.bin"), Bytes("new")));
#endif
    EXPECT_EQ(opened->Size(), oldContent.size());
    EXPECT_TRUE(opened->ReadAll() == Bytes(oldContent));
  }
#ifdef _WIN32
  service.Upload(Path("f.bin"), Bytes("new"));
#endif
  EXPECT_EQ(service.Download(Path("f.bin"))->ReadAll(), Bytes("new"));
}
