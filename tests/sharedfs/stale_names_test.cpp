// Download and Upload on a file system shared by several machines (GlusterFS), with its
// faults injected on a local folder: this test program is linked with the system calls
// flock, stat, getdents64 and openat wrapped (tests/CMakeLists.txt), so a call can be made
// to fail as the shared file system's client fails it. A name another machine replaced
// stays stale here until its folder is read (ESTALE, or ENOENT, from the open, the lock or
// the check that follows); a file system without O_TMPFILE gets a named temporary file,
// which a stop signal must remove. The end-to-end test on a real volume is
// tests/e2e/gluster_scale_out_test.cpp.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <string>

#include "files/FileTestSupport.h"
#include "platform/Exception.h"
#include "platform/FileReplacement.h"
#include "platform/posix/RemovalOnSignal.h"
#include "service/NorvoTransferImpl.h"

namespace {

// One injected fault: the next `times` calls fail with `error`; with `untilRefresh`, only
// until the folder is read (a refresh of the name), however many calls that is.
struct Fault {
  int error = 0;
  int times = 0;
  bool untilRefresh = false;

  bool Fire() {
    if (times == 0) return false;
    if (times > 0) --times;
    errno = error;
    return true;
  }
};
constexpr int kAlways = -1;

struct Injected {
  Fault flock, stat;
  bool noTmpfile = false;  // openat with O_TMPFILE fails as on GlusterFS
  int refreshes = 0;       // folder reads to the end (getdents64 returning 0)
  int flocks = 0;   // locks taken
  int unlocks = 0;  // locks dropped explicitly
} injected;

}  // namespace

extern "C" {
int __real_flock(int fd, int operation);
int __real_stat(const char* path, struct stat* st);
ssize_t __real_getdents64(int fd, void* buffer, size_t size);
int __real_openat(int dir, const char* path, int flags, ...);

int __wrap_flock(int fd, int operation) {
  if (operation == LOCK_UN) {
    ++injected.unlocks;
    return __real_flock(fd, operation);
  }
  ++injected.flocks;
  if (injected.flock.Fire()) return -1;
  return __real_flock(fd, operation);
}

int __wrap_stat(const char* path, struct stat* st) {
  if (injected.stat.Fire()) return -1;
  return __real_stat(path, st);
}

ssize_t __wrap_getdents64(int fd, void* buffer, size_t size) {
  const ssize_t n = __real_getdents64(fd, buffer, size);
  if (n == 0) {
    ++injected.refreshes;
    for (Fault* fault : {&injected.flock, &injected.stat})
      if (fault->untilRefresh) fault->times = 0;
  }
  return n;
}

int __wrap_openat(int dir, const char* path, int flags, ...) {
  if (injected.noTmpfile && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  return __real_openat(dir, path, flags, mode);
}
}

using namespace norvo;
using namespace norvo::test;

namespace {

class StaleNames : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    injected = {};
  }
  void TearDown() override {
    injected = {};
    TempDirTest::TearDown();
  }
  TNorvoTransfer service;
};

// What a call ended with: "" when it succeeded, else the fault text.
template <typename Call>
std::string Outcome(Call call) {
  try {
    call();
    return "";
  } catch (const Exception& e) {
    return e.Message();
  }
}

struct StaleCase {
  const char* name;
  Fault flock, stat;
  const char* failure;  // the system text the call fails with, "" for success
  int refreshes;
};

const StaleCase kDownloadCases[] = {
    {"ordinary", {}, {}, "", 0},
    {"stale until the folder is read", {ESTALE, kAlways, true}, {}, "", 1},
    {"stale twice, the first refresh not enough", {ESTALE, 2}, {}, "", 2},
    {"stale for good: the fault after a bounded number of refreshes", {ESTALE, kAlways}, {}, "Stale file handle", 7},
    {"gone after the open (replaced meanwhile)", {ENOENT, 1}, {}, "", 1},
    {"gone after the open for good", {ENOENT, kAlways}, {}, "No such file or directory", 7},
    {"stale check of the path after the lock", {}, {ESTALE, 1}, "", 1},
    {"missing check of the path after the lock", {}, {ENOENT, 1}, "", 1},
};

TEST_F(StaleNames, DownloadRefreshesAStaleNameAndTriesAgain) {
  WriteBytes(Path("shared.txt"), "whole");
  for (const StaleCase& c : kDownloadCases) {
    SCOPED_TRACE(c.name);
    injected = {.flock = c.flock, .stat = c.stat};
    std::string bytes;
    const std::string failure = Outcome([&] {
      auto file = service.Download(Path("shared.txt"));
      const TByteDynArray all = file->ReadAll();
      bytes.assign(all.begin(), all.end());
    });
    if (*c.failure) {
      EXPECT_EQ(failure, "Cannot open file \"" + Path("shared.txt") + "\". " + c.failure);
    } else {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(bytes, "whole");
    }
    EXPECT_EQ(injected.refreshes, c.refreshes);
  }
}

TEST_F(StaleNames, OrdinaryDownloadLocksOnceAndReadsNoFolder) {
  WriteBytes(Path("shared.txt"), "whole");
  EXPECT_EQ(service.Download(Path("shared.txt"))->ReadAll().size(), 5u);
  EXPECT_EQ(injected.flocks, 1);
  EXPECT_EQ(injected.refreshes, 0);
  // Dropped before the close: a FUSE file system releases a lock dropped by the close
  // only after close(2) has returned, which the next request could still meet.
  EXPECT_EQ(injected.unlocks, 1);
}

TEST_F(StaleNames, MissingFileIsAnsweredAfterOneRefresh) {
  EXPECT_EQ(Outcome([&] { service.Download(Path("missing.txt")); }),
            "Cannot open file \"" + Path("missing.txt") + "\". No such file or directory");
  EXPECT_EQ(injected.refreshes, 1);
  // A missing folder cannot be refreshed: answered at once.
  injected = {};
  EXPECT_EQ(Outcome([&] { service.Download(Path("nofolder/missing.txt")); }),
            "Cannot open file \"" + Path("nofolder/missing.txt") + "\". No such file or directory");
  EXPECT_EQ(injected.refreshes, 0);
}

const StaleCase kUploadCases[] = {
    {"ordinary", {}, {}, "", 0},
    {"stale check of the target before the lock", {}, {ESTALE, 1}, "", 1},
    {"stale lock until the folder is read", {ESTALE, kAlways, true}, {}, "", 1},
    {"stale for good", {ESTALE, kAlways}, {}, "Stale file handle", 7},
    {"stale check for good", {}, {ESTALE, kAlways}, "Stale file handle", 7},
    // Replaced by another process between the check and the look at the name itself:
    // the name is a file again, not a dangling link.
    {"name gone for one check", {}, {ENOENT, 1}, "", 0},
};

TEST_F(StaleNames, UploadRefreshesAStaleNameAndTriesAgain) {
  for (const StaleCase& c : kUploadCases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path("shared.txt"), "old");
    injected = {.flock = c.flock, .stat = c.stat};
    const std::string failure = Outcome([&] { service.Upload(Path("shared.txt"), TByteDynArray{'n', 'e', 'w'}); });
    const int refreshes = injected.refreshes;
    injected = {};
    if (*c.failure) {
      EXPECT_EQ(failure, "Cannot create file \"" + Path("shared.txt") + "\". " + c.failure);
      EXPECT_EQ(ReadBytes(Path("shared.txt")), "old");
    } else {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(ReadBytes(Path("shared.txt")), "new");
    }
    EXPECT_EQ(refreshes, c.refreshes);
    EXPECT_EQ(FolderNames(dir_), std::set<std::string>{"shared.txt"});
  }
}

// On a file system without O_TMPFILE the new content is written to a named file beside
// the target. A web server ends a CGI process whose client went away with SIGTERM (SIGHUP
// and SIGINT alike): the named file goes, the target stays whole, the process ends by the
// signal as it would have without the handler.
TEST_F(StaleNames, StopSignalRemovesTheNamedTemporaryFile) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    WriteBytes(Path("target.bin"), "old content");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      EnableRemovalOnSignal();
      injected.noTmpfile = true;
      FileReplacement file;
      if (file.Begin(Path("target.bin")).Failed() || !file.Write("partial", 7)) _exit(3);
      if (write(ready[1], "x", 1) != 1) _exit(4);
      for (;;) pause();
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child could not begin the replacement";
    close(ready[0]);
    // The named temporary file is there while the Upload writes.
    EXPECT_EQ(FolderNames(dir_).size(), 2u);
    ASSERT_EQ(kill(child, signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(FolderNames(dir_), std::set<std::string>{"target.bin"});
    EXPECT_EQ(ReadBytes(Path("target.bin")), "old content");
  }
}

// The same replacement, committed: nothing is armed any more, so a later signal removes
// nothing (the name it had may have been taken by a new file meanwhile).
TEST_F(StaleNames, CommittedReplacementLeavesNothingArmed) {
  WriteBytes(Path("target.bin"), "old");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    EnableRemovalOnSignal();
    injected.noTmpfile = true;
    FileError claim;
    {
      FileReplacement file;
      if (file.Begin(Path("target.bin")).Failed() || !file.Write("new", 3) || !file.Commit(claim)) _exit(3);
    }
    raise(SIGTERM);
    _exit(5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(FolderNames(dir_), std::set<std::string>{"target.bin"});
  EXPECT_EQ(ReadBytes(Path("target.bin")), "new");
}

}  // namespace
