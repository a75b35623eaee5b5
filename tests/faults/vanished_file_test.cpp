// A file that a listing showed and that is gone, or no longer a file, when the client
// asks for it: the Download answers the open fault with the system's text, and the next
// listing no longer shows the name.
#include <filesystem>

#include "faults/FaultCgi.h"
#include "support/SymbolicLinks.h"

namespace norvo::faults {
namespace {

namespace fs = std::filesystem;

// The open fault's code on each system: Windows opens no folder as a file (access
// denied) and tells a missing folder from a missing file.
#ifdef _WIN32
constexpr int kNoFolder = ERROR_PATH_NOT_FOUND;
constexpr int kFolder = ERROR_ACCESS_DENIED;
#else
constexpr int kNoFolder = ENOENT;
constexpr int kFolder = EISDIR;
#endif

struct VanishCase {
  const char* name;
  const char* arq;  // as listed and asked for
  void (*change)(const FaultDir& dir);
  int error;  // error code of the open fault
  bool linuxOnly = false;  // rights from POSIX modes
};

const VanishCase kVanishCases[] = {
    {"removed", "shown.txt", [](const FaultDir& d) { ASSERT_TRUE(fs::remove(d / "shown.txt")); }, kNoFile},
    {"its folder removed", "sub/shown.txt", [](const FaultDir& d) { fs::remove_all(d / "sub"); }, kNoFolder},
    {"replaced by a folder", "shown.txt",
     [](const FaultDir& d) {
       ASSERT_TRUE(fs::remove(d / "shown.txt"));
       ASSERT_TRUE(fs::create_directory(d / "shown.txt"));
     },
     kFolder},
    {"replaced by a link to nowhere", "shown.txt",
     [](const FaultDir& d) {
       ASSERT_TRUE(fs::remove(d / "shown.txt"));
       MakeSymlink("missing.txt", d / "shown.txt");
     },
     kNoFile},
    {"made unreadable", "shown.txt", [](const FaultDir& d) { FaultDir::Own(d / "shown.txt", 0000); }, kDenied, true},
};

TEST(VanishedFile, DownloadAfterTheListingIsTheOpenFault) {
  for (const VanishCase& c : kVanishCases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    if (c.linuxOnly) continue;  // a file in use is tests/windows' share mode case
#endif
    FaultDir dir("norvo-faults-vanish");
    const FaultCall call{.workingDirectory = dir.Path()};
    ASSERT_TRUE(fs::create_directory(dir / "sub"));
    FaultDir::Own(dir / "sub", 0755);
    Spit(Shown(dir / c.arq), "listed");
    const std::string folder = fs::path(c.arq).parent_path().string();
    const std::string folderText = folder.empty() ? "" : folder + "/";

    EXPECT_EQ(ListedNames(AvailableFiles(call, folderText)), std::vector<std::string>{"shown.txt"});
    c.change(dir);
    ExpectFault(Download(call, c.arq), "Cannot open file \"" + Shown(dir / c.arq) + "\". " + SystemText(c.error));
    EXPECT_EQ(ListedNames(AvailableFiles(call, folderText)), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace norvo::faults
