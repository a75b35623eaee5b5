// Folders the program may not read or write: a listing of such a folder is empty, a
// Download or an Upload inside it answers the open or create fault with the system's
// text, and nothing in it changes. Run as an unprivileged user when the tests run as
// root, so the rights are real; a read-only file system stops root as well.
#include "faults/FaultCgi.h"
#include "support/SystemSkips.h"

namespace norvo::faults {
namespace {

std::string OpenFault(const std::string& path, int code) {
  return "Cannot open file \"" + path + "\". " + SystemText(code);
}
std::string CreateFault(const std::string& path, int code) {
  return "Cannot create file \"" + path + "\". " + SystemText(code);
}

// A listing that finds nothing is an empty array, not a fault.
void ExpectEmptyListing(const FaultAnswer& a) {
  ++FaultsInjected();
  EXPECT_EQ(ListedNames(a), std::vector<std::string>{});
  EXPECT_NE(a.answer.body.find("TRemoteFile[0]"), std::string::npos) << a.answer.body.substr(0, 600);
}

// Rights of a folder holding one file, and what each operation inside it gives: 0 for
// success, else the errno of the fault.
struct FolderCase {
  const char* name;
  mode_t mode;
  int download, uploadExisting, uploadNew;
};

const FolderCase kFolderCases[] = {
    {"no rights", 0000, EACCES, EACCES, EACCES},
    // The names can be read, but not one entry can be looked at or opened.
    {"read only, cannot be entered", 0444, EACCES, EACCES, EACCES},
    // Files can be opened by name, but no name can be read or added.
    {"can be entered only", 0111, 0, EACCES, EACCES},
};

TEST(PermissionFaults, FolderThatCannotBeRead) {
  NORVO_SKIP_ON_WINDOWS("rights come from POSIX modes, for an unprivileged user when run as root");
  for (const FolderCase& c : kFolderCases) {
    SCOPED_TRACE(c.name);
    FaultDir dir("norvo-faults-folder");
    const FaultCall call{.workingDirectory = dir.Path()};
    const std::string folder = dir / "closed";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    FaultDir::Own(folder, 0755);
    Spit(folder + "/inside.txt", "inside");
    FaultDir::Own(folder, c.mode);

    ExpectEmptyListing(AvailableFiles(call, "closed/"));
    const FaultAnswer download = Download(call, "closed/inside.txt");
    if (c.download) {
      ExpectFault(download, OpenFault(folder + "/inside.txt", c.download));
    } else {
      EXPECT_EQ(Unbase64(ExpectResponse(download, "Download")), "inside");
    }
    ExpectFault(Upload(call, "closed/inside.txt", "new"), CreateFault(folder + "/inside.txt", c.uploadExisting));
    ExpectFault(Upload(call, "closed/new.txt", "new"), CreateFault(folder + "/new.txt", c.uploadNew));

    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(Slurp(folder + "/inside.txt"), "inside");
    EXPECT_EQ(Names(folder), std::set<std::string>{"inside.txt"});
  }
}

TEST(PermissionFaults, ReadOnlyDataFolder) {
  NORVO_SKIP_ON_WINDOWS("rights come from POSIX modes, for an unprivileged user when run as root");
  FaultDir dir("norvo-faults-readonly");
  const FaultCall call{.workingDirectory = dir.Path()};
  Spit(dir / "existing.txt", "old content");
  FaultDir::Own(dir.Path(), 0555);

  ExpectFault(Upload(call, "new.txt", "new content"), CreateFault(dir / "new.txt", EACCES));
  // The file itself may be written, but its new content needs a place beside it.
  ExpectFault(Upload(call, "existing.txt", "new content"), CreateFault(dir / "existing.txt", EACCES));
  EXPECT_EQ(ListedNames(AvailableFiles(call, "")), std::vector<std::string>{"existing.txt"});
  EXPECT_EQ(Unbase64(ExpectResponse(Download(call, "existing.txt"), "Download")), "old content");
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"existing.txt"});
}

TEST(PermissionFaults, ReadOnlyFileSystem) {
  NORVO_SKIP_ON_WINDOWS("rights come from POSIX modes, for an unprivileged user when run as root");
  TmpfsMount disk("size=1m");
  if (!disk.Failure().empty()) GTEST_SKIP() << disk.Failure();
  Spit(disk / "existing.txt", "old content");
  disk.RemountReadOnly();

  // Not a matter of rights: root is stopped too.
  for (bool unprivileged : {true, false}) {
    SCOPED_TRACE(unprivileged ? "unprivileged" : "as the test's user");
    const FaultCall call{.workingDirectory = disk.Path(), .unprivileged = unprivileged};
    ExpectFault(Upload(call, "new.txt", "new content"), CreateFault(disk / "new.txt", EROFS));
    ExpectFault(Upload(call, "existing.txt", "new content"), CreateFault(disk / "existing.txt", EROFS));
    EXPECT_EQ(Unbase64(ExpectResponse(Download(call, "existing.txt"), "Download")), "old content");
  }
  EXPECT_EQ(Slurp(disk / "existing.txt"), "old content");
  EXPECT_EQ(Names(disk.Path()), std::set<std::string>{"existing.txt"});
}

}  // namespace
}  // namespace norvo::faults
