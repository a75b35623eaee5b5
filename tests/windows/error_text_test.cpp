// The system's error texts in the open and create faults: FormatMessage's text for the
// failing call's code, without its trailing period and line break, after the path made
// absolute by GetFullPathName. Taken from FormatMessage here too, since Windows and wine
// word them differently.
#include "windows/WindowsCgi.h"

using namespace norvo::wintest;

TEST(WindowsErrorTexts, FaultsCarryTheSystemsText) {
  TempDir dir("norvo-win-errors");
  Spit(dir / "file.txt", "x");
  struct Case { const char* name; bool upload; std::string arq; std::string shown; DWORD code; };
  const Case cases[] = {
      {"missing file", false, dir / "missing.txt", dir / "missing.txt", ERROR_FILE_NOT_FOUND},
      {"missing folder", false, dir / "none\\missing.txt", dir / "none\\missing.txt", ERROR_PATH_NOT_FOUND},
      {"relative, forward slashes", false, "none/missing.txt", dir / "none\\missing.txt", ERROR_PATH_NOT_FOUND},
      {"upload into a missing folder", true, dir / "none\\new.txt", dir / "none\\new.txt", ERROR_PATH_NOT_FOUND},
      {"download of a folder", false, dir.Path(), dir.Path(), ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoapCall call = c.upload ? UploadCall(c.arq, "new") : DownloadCall(c.arq);
    call.workingDirectory = dir.Path();
    const std::string text = SystemText(c.code);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(FaultText(Post(call)),
              std::string(c.upload ? "Cannot create file \"" : "Cannot open file \"") + c.shown + "\". " + text);
  }
  EXPECT_EQ(FolderNames(dir.Path()), std::set<std::string>{"file.txt"});
}
