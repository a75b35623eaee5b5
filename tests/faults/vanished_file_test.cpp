// A file that a listing showed and that is gone, or no longer a file, when the client
// asks for it: the Download answers the open fault with the system's text, and the next
// listing no longer shows the name.
#include <filesystem>

#include "faults/FaultCgi.h"

namespace norvo::faults {
namespace {

struct VanishCase {
  const char* name;
  const char* arq;  // as listed and asked for
  void (*change)(const FaultDir& dir);
  int error;  // errno of the open fault
};

const VanishCase kVanishCases[] = {
    {"removed", "shown.txt", [](const FaultDir& d) { ASSERT_EQ(unlink((d / "shown.txt").c_str()), 0); }, ENOENT},
    {"its folder removed", "sub/shown.txt",
     [](const FaultDir& d) { std::filesystem::remove_all(d / "sub"); }, ENOENT},
    {"replaced by a folder", "shown.txt",
     [](const FaultDir& d) {
       ASSERT_EQ(unlink((d / "shown.txt").c_str()), 0);
       ASSERT_EQ(mkdir((d / "shown.txt").c_str(), 0755), 0);
     },
     EISDIR},
    {"replaced by a link to nowhere", "shown.txt",
     [](const FaultDir& d) {
       ASSERT_EQ(unlink((d / "shown.txt").c_str()), 0);
       ASSERT_EQ(symlink("missing.txt", (d / "shown.txt").c_str()), 0);
     },
     ENOENT},
    {"made unreadable", "shown.txt", [](const FaultDir& d) { FaultDir::Own(d / "shown.txt", 0000); }, EACCES},
};

TEST(VanishedFile, DownloadAfterTheListingIsTheOpenFault) {
  for (const VanishCase& c : kVanishCases) {
    SCOPED_TRACE(c.name);
    FaultDir dir("norvo-faults-vanish");
    const FaultCall call{.workingDirectory = dir.Path()};
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    FaultDir::Own(dir / "sub", 0755);
    Spit(dir / c.arq, "listed");
    const std::string folder = std::filesystem::path(c.arq).parent_path().string();
    const std::string folderText = folder.empty() ? "" : folder + "/";

    EXPECT_EQ(ListedNames(AvailableFiles(call, folderText)), std::vector<std::string>{"shown.txt"});
    c.change(dir);
    ExpectFault(Download(call, c.arq), "Cannot open file \"" + (dir / c.arq) + "\". " + SystemText(c.error));
    EXPECT_EQ(ListedNames(AvailableFiles(call, folderText)), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace norvo::faults
