// Download and Upload against other processes: the in-use failure while another process
// holds the file, a failed Upload that must not destroy what was there, and rights the
// process lacks. Children are forked and synchronised through pipes.
#ifdef _WIN32
#include "support/SystemSkips.h"

// The other processes are forked children that lock, write and switch users; on Windows a
// file held by another process is tests/windows/share_mode_test's.
TEST(Processes, FileHeldByAnotherProcessIsInUse) { NORVO_SKIP_ON_WINDOWS("children made by fork"); }
TEST(Processes, FailedUploadKeepsOldContentAndLeavesNoTemporaryFile) {
  NORVO_SKIP_ON_WINDOWS("children made by fork");
}
TEST(Processes, UploadWithoutRightsToTheFolderIsACreateError) {
  NORVO_SKIP_ON_WINDOWS("children made by fork, switched to another user");
}
#else
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "files/FileTestSupport.h"
#include "platform/ExclusiveOpen.h"
#include "platform/FileReplacement.h"
#include "service/NorvoTransferImpl.h"

using namespace norvo;
using namespace norvo::test;

namespace {

TByteDynArray Bytes(const std::string& s) { return TByteDynArray(s.begin(), s.end()); }

// A pipe whose ends close themselves.
struct Pipe {
  FileHandle read, write;
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    read = FileHandle(fds[0]);
    write = FileHandle(fds[1]);
  }
};

void SendText(const FileHandle& fd, const std::string& text) {
  (void)!::write(fd.Get(), text.data(), text.size());
}

std::string ReceiveText(const FileHandle& fd) {
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(fd.Get(), buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Runs `body` in a child process and returns what it reported; the child never returns
// into the test framework.
std::string RunInChild(const std::function<std::string()>& body) {
  Pipe report;
  pid_t pid = fork();
  if (pid == 0) {
    report.read.Close();
    std::string text;
    try {
      text = body();
    } catch (...) {
      text = "unexpected exception";
    }
    SendText(report.write, text);
    _exit(0);
  }
  report.write.Close();
  std::string text = ReceiveText(report.read);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  return text;
}

// A child that holds a file the way Download or Upload does until released.
class Holder {
public:
  // `hold` takes the file in the child and keeps whatever it returns alive.
  explicit Holder(std::function<std::shared_ptr<void>()> hold) {
    pid_ = fork();
    if (pid_ == 0) {
      ready_.read.Close();
      release_.write.Close();
      std::shared_ptr<void> held = hold();
      SendText(ready_.write, held ? "held" : "failed");
      ready_.write.Close();
      char c;
      (void)!::read(release_.read.Get(), &c, 1);  // returns when the parent closes its end
      held.reset();
      _exit(0);
    }
    ready_.write.Close();
    release_.read.Close();
    state_ = ReceiveText(ready_.read);
  }
  ~Holder() {
    release_.write.Close();
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  const std::string& State() const { return state_; }

private:
  Pipe ready_, release_;
  pid_t pid_ = -1;
  std::string state_;
};

std::shared_ptr<void> HoldForRead(const std::string& path) {
  auto file = std::make_shared<FileHandle>();
  return OpenExclusiveForRead(path, *file).Failed() ? nullptr : file;
}

std::shared_ptr<void> HoldForReplace(const std::string& path) {
  auto file = std::make_shared<FileReplacement>();
  return file->Begin(path).Failed() ? nullptr : file;
}

class Processes : public TempDirTest {
protected:
  TNorvoTransfer service;
};

}  // namespace

TEST_F(Processes, FileHeldByAnotherProcessIsInUse) {
  const std::string path = Path("shared.txt");
  struct Case { const char* holder; std::function<std::shared_ptr<void>(const std::string&)> hold; };
  const Case cases[] = {{"download", HoldForRead}, {"upload", HoldForReplace}};

  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    WriteBytes(path, "old");
    {
      Holder holder([&] { return c.hold(path); });
      ASSERT_EQ(holder.State(), "held");
      EXPECT_EQ(FaultOf([&] { service.Download(path); }),
                "EFOpenError: Cannot open file \"" + path + "\". The file is in use by another process");
      EXPECT_EQ(FaultOf([&] { service.Upload(path, Bytes("new")); }),
                "EFCreateError: Cannot create file \"" + path +
                    "\". The file is in use by another process");
      EXPECT_EQ(ReadBytes(path), "old");
    }
    // Released: both work again, and no temporary file is left from either process.
    EXPECT_NO_THROW(service.Upload(path, Bytes("new")));
    EXPECT_EQ(service.Download(path)->ReadAll(), Bytes("new"));
    EXPECT_EQ(FolderNames(dir_), std::set<std::string>{"shared.txt"});
  }
}

TEST_F(Processes, FailedUploadKeepsOldContentAndLeavesNoTemporaryFile) {
  const std::string path = Path("target.bin");
  struct Case { const char* name; bool existing; };
  const Case cases[] = {{"replacing", true}, {"creating", false}};
  const std::string oldContent(1000, 'o');

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(path.c_str());
    if (c.existing) WriteBytes(path, oldContent);
    std::string fault = RunInChild([&] {
      // A full disk, as far as this process can tell: writes past 64 KiB fail with EFBIG.
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{64 << 10, 64 << 10};
      setrlimit(RLIMIT_FSIZE, &limit);
      return FaultOf([&] { service.Upload(path, TByteDynArray(1 << 20, 'n')); });
    });
    EXPECT_EQ(fault, "EWriteError: Stream write error");
    if (c.existing) {
      EXPECT_EQ(ReadBytes(path), oldContent);
      EXPECT_EQ(FolderNames(dir_), std::set<std::string>{"target.bin"});
    } else {
      EXPECT_TRUE(FolderNames(dir_).empty());
    }
  }
}

TEST_F(Processes, UploadWithoutRightsToTheFolderIsACreateError) {
  // Root may write anywhere, so the child gives up root where it has it.
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() == 0 && !nobody) GTEST_SKIP() << "no unprivileged user to switch to";
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("locked").c_str(), 0555), 0);
  WriteBytes(Path("shared.txt"), "old");
  ASSERT_EQ(chmod(Path("shared.txt").c_str(), 0666), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(Path("locked").c_str(), 0755), 0);  // others may enter, not write
  }

  std::string faults = RunInChild([&] {
    if (geteuid() == 0 && (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0))
      return std::string("cannot drop root");
    return FaultOf([&] { service.Upload(Path("locked/new.txt"), Bytes("x")); }) + "\n" +
           FaultOf([&] { service.Upload(Path("shared.txt"), Bytes("x")); });
  });
  // A writable file in a folder the process may not write to cannot be replaced either:
  // its new content needs a place beside it.
  EXPECT_EQ(faults, "EFCreateError: Cannot create file \"" + Path("locked/new.txt") +
                        "\". Permission denied\n"
                        "EFCreateError: Cannot create file \"" + Path("shared.txt") +
                        "\". Permission denied");
  EXPECT_EQ(ReadBytes(Path("shared.txt")), "old");
}
#endif
