// The [Service] settings of the administration file, through the real program: Root keeps
// every operation inside one folder whatever path a client sends, ReadOnly refuses every
// upload, settings that are absent, empty or unknown change nothing, and settings that
// cannot be used stop every file operation instead of reaching the whole file system.
// The program runs as the test's own user: as root nothing but the confinement stops it.
//
// On Windows the confinement compares the final path of every opened file with the root's,
// so an absolute link that leads back inside is followed there (Linux refuses every
// absolute link); the links are Unix ones under wine (see support/SymbolicLinks.h), and
// /proc does not exist.
#include "faults/FaultCgi.h"
#include "platform/ErrorText.h"
#include "platform/FullPath.h"
#include "support/SymbolicLinks.h"

namespace norvo::faults {
namespace {

namespace fs = std::filesystem;

const char* const kAdminName = "NorvoTransferWS_WSDLADMIN.INI";
#ifdef _WIN32
const char* const kProgramName = "NorvoTransferWS.exe";
constexpr bool kOnWindows = true;
// A symbolic link loop, as the system names it.
constexpr int kLoop = ERROR_CANT_RESOLVE_FILENAME;
#else
const char* const kProgramName = "NorvoTransferWS";
constexpr bool kOnWindows = false;
constexpr int kLoop = ELOOP;
#endif

// A copy of the program with an administration file of its own.
class ServiceProgram {
public:
  explicit ServiceProgram(const std::string& admin) {
    fs::copy_file(NORVO_EXE, exe_);
    if (!admin.empty()) norvo::Spit(dir_ / kAdminName, admin);
  }
  FaultCall In(const std::string& workingDirectory) const {
    return {.workingDirectory = workingDirectory, .unprivileged = false, .executable = exe_};
  }
  std::string AdminPath() const { return dir_ / kAdminName; }

private:
  FaultDir dir_{"norvo-settings-bin"};
  std::string exe_ = dir_ / kProgramName;
};

// BASE/root is what the service may reach; BASE/outside.txt and BASE/outdir lie outside.
//   root/a.txt  root/sub/deep/b.txt
//   in -> a.txt, sub/deep/up2 -> ../../a.txt          links that stay inside
//   up -> ../outside.txt, abs -> BASE/outside.txt,
//   absin -> ROOT/a.txt (absolute, so refused as well), dirout -> ../outdir,
//   sub/deep/out -> ../../../outside.txt, proc -> /proc/self/root (Linux)   links out
//   loop1 <-> loop2
//   BASE/rootlink -> root
class ConfinedTree {
public:
  ConfinedTree() {
    fs::create_directories(root_ + "/sub/deep");
    fs::create_directories(base_ / "outdir");
    norvo::Spit(root_ + "/a.txt", "in root");
    norvo::Spit(root_ + "/sub/deep/b.txt", "deep");
    norvo::Spit(base_ / "outside.txt", "outside");
    norvo::Spit(base_ / "outdir/c.txt", "outside too");
    MakeSymlink("a.txt", Inside("in"));
    MakeSymlink("../../a.txt", Inside("sub/deep/up2"));
    MakeSymlink("../outside.txt", Inside("up"));
    MakeSymlink(base_ / "outside.txt", Inside("abs"));
    MakeSymlink(Inside("a.txt"), Inside("absin"));
    MakeSymlink("../outdir", Inside("dirout"), true);
    MakeSymlink("../../../outside.txt", Inside("sub/deep/out"));
    if (!kOnWindows) MakeSymlink("/proc/self/root", Inside("proc"), true);
    MakeSymlink("loop2", Inside("loop1"));
    MakeSymlink("loop1", Inside("loop2"));
    MakeSymlink("root", base_ / "rootlink", true);
  }
  const std::string& Base() const { return base_.Path(); }
  const std::string& Root() const { return root_; }
  // `text` with {base} and {root} filled in; {drop} is the base without its drive ("C:" on
  // Windows), the form that follows a run of "..".
  std::string Fill(std::string text) const {
    const std::string drop = kOnWindows ? Base().substr(2) : Base();
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{base}", Base()}, {"{root}", root_}, {"{drop}", drop}})
      for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
  }
  // Everything outside the root, to show that nothing there changed.
  std::string OutsideState() const {
    return Slurp(base_ / "outside.txt") + "|" + Slurp(base_ / "outdir/c.txt") + "|" +
           std::to_string(Names(Base()).size()) + "|" + std::to_string(Names(base_ / "outdir").size());
  }
  std::string Inside(const std::string& name) const { return Shown(root_ + "/" + name); }

private:
  FaultDir base_{"norvo-confined"};
  std::string root_ = base_ / "root";
};

std::string Fault(const char* action, const std::string& path, const std::string& text) {
  return std::string("Cannot ") + action + " file \"" + path + "\". " + text;
}

constexpr int kOk = 0;

// The systems a case holds for: /proc is Linux's, and an absolute link that leads back
// inside is refused by Linux (every absolute link is) but followed by Windows.
enum Where { kEverywhere, kLinux, kWindows };

bool HoldsHere(Where where) { return where == kEverywhere || (where == kWindows) == kOnWindows; }

// A path a client sends; what Download gives (the content, or the error code and the path
// the message shows), and what Upload gives.
struct PathCase {
  const char* arq;
  const char* content;  // Download's bytes when it succeeds
  int download;         // error code of the open fault, or kOk
  int upload;           // error code of the create fault, or kOk
  const char* shown;    // the path in the messages, "/" standing for the system's separator
  Where where = kEverywhere;
};

const PathCase kPathCases[] = {
    {"a.txt", "in root", kOk, kOk, ""},
    {"{root}/a.txt", "in root", kOk, kOk, ""},
    {"sub/deep/b.txt", "deep", kOk, kOk, ""},
    {"sub\\deep\\b.txt", "deep", kOk, kOk, ""},
    {"sub/deep/../../a.txt", "in root", kOk, kOk, ""},
    {"../root/a.txt", "in root", kOk, kOk, ""},  // "..", resolved as text, comes back in
    {"in", "in root", kOk, kOk, ""},
    {"sub/deep/up2", "in root", kOk, kOk, ""},
    {"missing.txt", "", kNoFile, kOk, "{root}/missing.txt"},
    // ".." at every depth
    {"../outside.txt", "", kDenied, kDenied, "../outside.txt"},
    {"sub/../../outside.txt", "", kDenied, kDenied, "sub/../../outside.txt"},
    {"sub/deep/../../../outside.txt", "", kDenied, kDenied, "sub/deep/../../../outside.txt"},
    {"../../../../../../../../..{drop}/outside.txt", "", kDenied, kDenied,
     "../../../../../../../../..{drop}/outside.txt"},
    {"..", "", kDenied, kDenied, ".."},
    // absolute paths outside
    {"{base}/outside.txt", "", kDenied, kDenied, "{base}/outside.txt"},
    {"{base}/rootlink/a.txt", "", kDenied, kDenied, "{base}/rootlink/a.txt"},
    {"{root}/../outside.txt", "", kDenied, kDenied, "{root}/../outside.txt"},
    {"/", "", kDenied, kDenied, "/"},
    // backslash separators
    {"..\\outside.txt", "", kDenied, kDenied, "../outside.txt"},
    {"sub\\..\\..\\outside.txt", "", kDenied, kDenied, "sub/../../outside.txt"},
    {"\\..\\outside.txt", "", kDenied, kDenied, "/../outside.txt"},
    // symlinks out of the root, relative, absolute, to a folder, from deep inside
    {"up", "", kDenied, kDenied, "{root}/up"},
    {"abs", "", kDenied, kDenied, "{root}/abs"},
    {"absin", "", kDenied, kDenied, "{root}/absin", kLinux},
    {"absin", "in root", kOk, kOk, "", kWindows},
    {"dirout/c.txt", "", kDenied, kDenied, "{root}/dirout/c.txt"},
    {"sub/deep/out", "", kDenied, kDenied, "{root}/sub/deep/out"},
    // /proc/self/root, named and through a link
    {"/proc/self/root{base}/outside.txt", "", kDenied, kDenied, "/proc/self/root{base}/outside.txt", kLinux},
    {"/proc/self/root{root}/a.txt", "", kDenied, kDenied, "/proc/self/root{root}/a.txt", kLinux},
    {"proc{base}/outside.txt", "", kDenied, kDenied, "{root}/proc{base}/outside.txt", kLinux},
    // a symlink loop is the ordinary fault
    {"loop1", "", kLoop, kLoop, "{root}/loop1"},
};

std::string AdminWithRoot(const std::string& root, const std::string& more = "") {
  return "[Service]\nRoot = " + root + "\n" + more;
}

TEST(ServiceRoot, DownloadReachesOnlyTheRoot) {
  ConfinedTree tree;
  const ServiceProgram program(AdminWithRoot(tree.Root()));
  // The working directory lies outside the root: relative paths must not use it.
  const FaultCall call = program.In(tree.Base() + "/outdir");
  for (const PathCase& c : kPathCases) {
    if (!HoldsHere(c.where)) continue;
    const std::string arq = tree.Fill(c.arq);
    SCOPED_TRACE(arq);
    const FaultAnswer a = Download(call, arq);
    if (c.download == kOk) {
      EXPECT_EQ(Unbase64(ExpectResponse(a, "Download")), c.content);
    } else {
      ExpectFault(a, Fault("open", Shown(tree.Fill(c.shown)), SystemText(c.download)));
    }
  }
}

TEST(ServiceRoot, UploadWritesOnlyInsideTheRoot) {
  ConfinedTree tree;
  const ServiceProgram program(AdminWithRoot(tree.Root()));
  const FaultCall call = program.In(tree.Base());
  const std::string outside = tree.OutsideState();
  for (const PathCase& c : kPathCases) {
    if (!HoldsHere(c.where)) continue;
    const std::string arq = tree.Fill(c.arq);
    SCOPED_TRACE(arq);
    const FaultAnswer a = Upload(call, arq, "uploaded");
    if (c.upload == kOk) {
      ExpectResponse(a, "Upload");
      EXPECT_EQ(Unbase64(ExpectResponse(Download(call, arq), "Download")), "uploaded");
    } else {
      ExpectFault(a, Fault("create", Shown(tree.Fill(c.shown)), SystemText(c.upload)));
    }
    EXPECT_EQ(tree.OutsideState(), outside);
  }
}

// Folders a client may list, and the names the listing shows (any order).
struct ListingCase {
  const char* folder;
  std::set<std::string> names;
  Where where = kEverywhere;
};

// The root's listing. Linux lists no link that leads out of the root. Windows lists what
// the search of the root's folder finds: links (Unix ones under wine, which shows them as
// the files they lead to) whatever they lead to; a Download of one is still refused.
const std::set<std::string> kRootNames =
    kOnWindows ? std::set<std::string>{"a.txt", "abs", "absin", "in", "up"} : std::set<std::string>{"a.txt", "in"};

const std::set<std::string> kDeepNames =
    kOnWindows ? std::set<std::string>{"b.txt", "out", "up2"} : std::set<std::string>{"b.txt", "up2"};

const ListingCase kListingCases[] = {
    {"", kRootNames},
    {"{root}/", kRootNames},
    {"../root/", kRootNames},
    {"sub/deep/", kDeepNames},
    {"sub\\deep\\", kDeepNames},
    {"../", {}},
    {"..\\", {}},
    {"sub/../../", {}},
    {"{base}/", {}},
    {"{base}/outdir/", {}},
    {"dirout/", {}},
    {"proc{base}/", {}, kLinux},
    {"/proc/self/root{base}/", {}, kLinux},
    {"/", {}},
    {"loop1/", {}},
};

TEST(ServiceRoot, ListingShowsOnlyTheRoot) {
  ConfinedTree tree;
  const ServiceProgram program(AdminWithRoot(tree.Root()));
  const FaultCall call = program.In(tree.Base());
  for (const ListingCase& c : kListingCases) {
    if (!HoldsHere(c.where)) continue;
    const std::string folder = tree.Fill(c.folder);
    SCOPED_TRACE(folder);
    const std::vector<std::string> names = ListedNames(AvailableFiles(call, folder));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), c.names);
  }
}

// The root itself may be given through a link (it is followed once, when the request
// starts); a root that cannot be used fails every operation with a clear fault.
TEST(ServiceRoot, RootGivenThroughALink) {
  ConfinedTree tree;
  const ServiceProgram program(AdminWithRoot(tree.Base() + "/rootlink/"));
  const FaultCall call = program.In(tree.Base());
  for (const std::string& arq : {std::string("a.txt"), tree.Root() + "/a.txt", tree.Base() + "/rootlink/a.txt"}) {
    SCOPED_TRACE(arq);
    EXPECT_EQ(Unbase64(ExpectResponse(Download(call, arq), "Download")), "in root");
  }
  ExpectFault(Download(call, "../outside.txt"), Fault("open", Shown("../outside.txt"), SystemText(kDenied)));
  ExpectFault(Download(call, "up"), Fault("open", Shown(tree.Base() + "/rootlink/up"), SystemText(kDenied)));
  const std::vector<std::string> names = ListedNames(AvailableFiles(call, ""));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), kRootNames);
}

TEST(ServiceRoot, RootThatCannotBeUsedStopsEveryFileOperation) {
  const std::string unavailable(kFileRootUnavailableText);
  for (const char* root : {"{base}/missing", "{base}/outside.txt", "{root}/loop1"}) {
    ConfinedTree tree;
    SCOPED_TRACE(root);
    const std::string rootPath = tree.Fill(root);
    const ServiceProgram program(AdminWithRoot(rootPath));
    const FaultCall call = program.In(tree.Root());
    const std::string outside = tree.OutsideState();
    ExpectFault(Download(call, "a.txt"), Fault("open", Shown(rootPath + "/a.txt"), unavailable));
    ExpectFault(Upload(call, "a.txt", "x"), Fault("create", Shown(rootPath + "/a.txt"), unavailable));
    ExpectFault(AvailableFiles(call, ""), Fault("open", "", unavailable));
    EXPECT_EQ(Slurp(tree.Root() + "/a.txt"), "in root");
    EXPECT_EQ(tree.OutsideState(), outside);
  }
}

// An administration file that exists but cannot be read may hold a root: nothing is
// reached then.
TEST(ServiceSettings, UnreadableAdministrationFileStopsEveryFileOperation) {
  ConfinedTree tree;
  const ServiceProgram program("");
  fs::create_directory(program.AdminPath());
  const FaultCall call = program.In(tree.Root());
  const std::string unavailable(kFileRootUnavailableText);
  ExpectFault(Download(call, "a.txt"), Fault("open", "a.txt", unavailable));
  ExpectFault(Upload(call, "a.txt", "x"), Fault("create", "a.txt", unavailable));
  ExpectFault(AvailableFiles(call, ""), Fault("open", "", unavailable));
  EXPECT_EQ(Slurp(tree.Root() + "/a.txt"), "in root");
}

TEST(ServiceSettings, ReadOnlyRefusesEveryUpload) {
  for (const bool confined : {false, true}) {
    ConfinedTree tree;
    SCOPED_TRACE(confined ? "with a root" : "without a root");
    const ServiceProgram program(confined ? AdminWithRoot(tree.Root(), "ReadOnly = 1\n")
                                          : "[Service]\nReadOnly = 1\n");
    const FaultCall call = program.In(tree.Root());
    for (const char* arq : {"a.txt", "new.txt", "in", "sub/deep/new.bin", ""}) {
      SCOPED_TRACE(arq);
      const std::string shown = *arq ? Shown(tree.Root() + "/" + arq) : "";
      ExpectFault(Upload(call, arq, "x"), Fault("create", shown, SystemText(kDenied)));
    }
    // Wine does not show a Unix link that leads nowhere.
    const std::set<std::string> all =
        kOnWindows ? std::set<std::string>{"a.txt", "abs", "absin", "dirout", "in", "sub", "up"}
                   : std::set<std::string>{"a.txt", "abs", "absin", "dirout", "in", "loop1", "loop2", "proc", "sub", "up"};
    EXPECT_EQ(Names(tree.Root()), all);
    EXPECT_EQ(Slurp(tree.Root() + "/a.txt"), "in root");
    EXPECT_EQ(Unbase64(ExpectResponse(Download(call, "a.txt"), "Download")), "in root");
    const std::vector<std::string> names = ListedNames(AvailableFiles(call, ""));
    const std::set<std::string> listed =
        confined ? kRootNames : std::set<std::string>{"a.txt", "abs", "absin", "in", "up"};
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), listed);
  }
}

// Administration files that leave the service exactly as it is without one: the same
// bytes for a listing, a download and the faults of a path outside the working directory
// and of an upload.
TEST(ServiceSettings, AbsentEmptyOrUnknownSettingsChangeNoAnswer) {
  const char* const kAdmins[] = {
      "[INorvoTransfer]\nMain = http://example.test/soap\n",
      "[Service]\n",
      "[Service]\nRoot =\nReadOnly =\nMultiRefsInBody =\n",
      "[Service]\nReadOnly = 0\nMultiRefsInBody = 0\n",
      "[Service]\nReadOnly = yes\nMultiRefsInBody = true\nColour = blue\n",
      "Root = /nonexistent\n[Other]\nRoot = /nonexistent\nReadOnly = 1\n",
  };
  ConfinedTree tree;
  const auto answers = [&](const FaultCall& call) {
    std::vector<std::string> raw;
    raw.push_back(AvailableFiles(call, "").raw);
    raw.push_back(AvailableFiles(call, "sub/deep/").raw);
    raw.push_back(Download(call, "a.txt").raw);
    raw.push_back(Download(call, "../outside.txt").raw);
    raw.push_back(Download(call, "up").raw);
    raw.push_back(Upload(call, "sub/new.txt", "new").raw);
    fs::remove(tree.Root() + "/sub/new.txt");
    return raw;
  };
  const ServiceProgram plain("");
  const std::vector<std::string> expected = answers(plain.In(tree.Root()));
  EXPECT_NE(expected[3].find("DownloadResponse"), std::string::npos) << expected[3];  // no root
  for (const char* admin : kAdmins) {
    SCOPED_TRACE(admin);
    const ServiceProgram program(admin);
    EXPECT_EQ(answers(program.In(tree.Root())), expected);
  }
}

}  // namespace
}  // namespace norvo::faults
