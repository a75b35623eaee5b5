// Two processes and one file: Download and Upload open it with share mode 0, so while this
// test process holds it in any mode both fail with the system's text for a sharing
// violation, change nothing and leave nothing behind; once released both work.
#include "windows/WindowsCgi.h"

using namespace norvo::wintest;

TEST(WindowsShareMode, FileHeldByAnotherProcessIsInUse) {
  TempDir dir("norvo-win-share");
  const std::string path = dir / "shared.txt";
  const std::string inUse = SystemText(ERROR_SHARING_VIOLATION);
  struct Case { const char* holder; DWORD share; DWORD access; };
  const Case cases[] = {
      {"reader sharing nothing", 0, GENERIC_READ},
      {"reader sharing everything", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, GENERIC_READ},
      {"writer sharing reads", FILE_SHARE_READ, GENERIC_WRITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    Spit(path, "old");
    {
      HeldFile held(path, c.share, c.access);
      ASSERT_TRUE(held.Held());
      EXPECT_EQ(FaultText(Post(DownloadCall(path))), "Cannot open file \"" + path + "\". " + inUse);
      EXPECT_EQ(FaultText(Post(UploadCall(path, "new"))), "Cannot create file \"" + path + "\". " + inUse);
    }
    EXPECT_EQ(Slurp(path), "old");
    EXPECT_EQ(FolderNames(dir.Path()), std::set<std::string>{"shared.txt"});
    // Released: both work again.
    const CgiAnswer up = Post(UploadCall(path, "new"));
    EXPECT_EQ(FaultText(up), "") << up.body;
    EXPECT_EQ(ReturnText(Post(DownloadCall(path))), Base64("new"));
    EXPECT_EQ(FolderNames(dir.Path()), std::set<std::string>{"shared.txt"});
  }
}
