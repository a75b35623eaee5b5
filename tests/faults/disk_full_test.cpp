// Uploads that run out of room: a small tmpfs that fills up, a file system without free
// inodes, and a file size limit (RLIMIT_FSIZE, whose SIGXFSZ the program must survive).
// Each answers its fault; the file it would have replaced keeps its old content, a new
// file does not appear, and no temporary file is left.
#include "faults/FaultCgi.h"
#include "support/SystemSkips.h"

namespace norvo::faults {
namespace {

::testing::Environment* const kReport = ::testing::AddGlobalTestEnvironment(new FaultCountReport);

// An upload that cannot get all its bytes written, over an existing file and as a new one.
struct RoomCase {
  const char* name;
  size_t oldSize;  // 0: no file there before
  size_t newSize;
};

const RoomCase kRoomCases[] = {
    {"replacing", 300 << 10, 900 << 10},
    {"creating", 0, 2 << 20},
};

// Runs every case in `dir` with `call` and checks the fault and what is left.
void ExpectWriteErrorsLeaveNothing(const std::string& dir, const FaultCall& call) {
  for (const RoomCase& c : kRoomCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/target.bin";
    const std::string old = PatternBytes(c.oldSize, 1);
    std::filesystem::remove(path);
    if (c.oldSize) Spit(path, old);

    ExpectFault(Upload(call, "target.bin", PatternBytes(c.newSize, 2)), "Stream write error");
    if (c.oldSize) {
      EXPECT_TRUE(Slurp(path) == old) << "old content damaged";
      EXPECT_EQ(Names(dir), std::set<std::string>{"target.bin"});
    } else {
      EXPECT_EQ(Names(dir), std::set<std::string>{});
    }
  }
}

TEST(DiskFull, FullFileSystemIsAWriteErrorThatKeepsTheOldFile) {
  TmpfsMount disk("size=1m");
  if (!disk.Failure().empty()) GTEST_SKIP() << disk.Failure();
  ExpectWriteErrorsLeaveNothing(disk.Path(), {.workingDirectory = disk.Path()});

  // The room is still there for an upload that fits.
  Spit(disk / "target.bin", PatternBytes(300 << 10, 1));
  const std::string fits = PatternBytes(500 << 10, 3);
  ExpectResponse(Upload({.workingDirectory = disk.Path()}, "target.bin", fits), "Upload");
  EXPECT_TRUE(Slurp(disk / "target.bin") == fits);
}

TEST(DiskFull, FileSizeLimitIsAWriteErrorThatKeepsTheOldFile) {
  NORVO_SKIP_ON_WINDOWS("the file size limit is RLIMIT_FSIZE");
  // The limit also stands for a full disk where no small file system can be mounted.
  FaultDir dir("norvo-faults-fsize");
  ExpectWriteErrorsLeaveNothing(dir.Path(), {.workingDirectory = dir.Path(), .fileSizeLimit = 64 << 10});
}

TEST(DiskFull, NoFreeInodeIsACreateError) {
  // Room for the folder and one file: the temporary file cannot be made, for a new file
  // nor for the replacement of the one there.
  TmpfsMount disk("size=1m,nr_inodes=2");
  if (!disk.Failure().empty()) GTEST_SKIP() << disk.Failure();
  Spit(disk / "old.txt", "old content");
  const FaultCall call{.workingDirectory = disk.Path()};
  for (const char* name : {"new.txt", "old.txt"}) {
    SCOPED_TRACE(name);
    ExpectFault(Upload(call, name, "new content"),
                "Cannot create file \"" + (disk / name) + "\". " + SystemText(ENOSPC));
  }
  EXPECT_EQ(Slurp(disk / "old.txt"), "old content");
  EXPECT_EQ(Names(disk.Path()), std::set<std::string>{"old.txt"});
  // Reading needs no room.
  EXPECT_EQ(Unbase64(ExpectResponse(Download(call, "old.txt"), "Download")), "old content");
}

}  // namespace
}  // namespace norvo::faults
