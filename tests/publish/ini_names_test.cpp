// Reading INI text, and the names derived from the executable's path.
#include <gtest/gtest.h>

#include "platform/ExecutablePath.h"
#include "platform/IniText.h"
#include "publish/TextLines.h"

using namespace norvo;

// The one input mixes CRLF, lone LF and lone CR, and each of them ends a line. An entry before the
// first header is dropped, as are lines without an equals sign and lines whose first nonblank
// character is a semicolon.
TEST(IniText, Sections) {
  const std::vector<TIniSection> s = ParseIniText(
      "before=ignored\r\n"
      "; comment\r\n"
      "  [ First ]  \r\n"
      "a = 1\r\n"
      "\r\n"
      "no equals sign\r\n"
      "  ;x=comment too\n"
      "b==2=3\n"
      "=empty name\r"
      "[Second]\r"
      "c=\r"
      "[broken\n"
      "d = 4");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].name, "First");
  ASSERT_EQ(s[0].entries.size(), 3u);
  EXPECT_EQ(s[0].entries[0].name, "a");
  EXPECT_EQ(s[0].entries[0].value, "1");
  EXPECT_EQ(s[0].entries[1].name, "b");
  // The first equals sign splits the line, so "b==2=3" gives the name "b" and the value "=2=3".
  EXPECT_EQ(s[0].entries[1].value, "=2=3");
  EXPECT_EQ(s[0].entries[2].name, "");
  EXPECT_EQ(s[0].entries[2].value, "empty name");
  EXPECT_EQ(s[1].name, "Second");
  ASSERT_EQ(s[1].entries.size(), 2u);  // "[broken" is no section header
  EXPECT_EQ(s[1].entries[0].name, "c");
  EXPECT_EQ(s[1].entries[0].value, "");
  EXPECT_EQ(s[1].entries[1].name, "d");
  // The result points into the vector itself, so it is valid only while that vector lives
  // unchanged.
  EXPECT_EQ(FindIniSection(s, "second"), &s[1]);
  EXPECT_EQ(FindIniSection(s, "third"), nullptr);
}

// Names that differ only in case are not merged: both sections stay, and the lookup takes the
// earlier one.
TEST(IniText, FirstOfTwoSectionsWithOneName) {
  const std::vector<TIniSection> s = ParseIniText("[A]\nx=1\n[a]\ny=2\n");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(FindIniSection(s, "A"), &s[0]);
}

TEST(ExecutableNames, FromPath) {
  struct Case {
    const char* path;
    const char* program;
    const char* admin;
  };
  // Only the last extension goes: "a.b.c" gives "a.b", while the dot in the folder "x.y" is left
  // alone. An empty path gives an empty administration file name, not a bare suffix.
  const Case cases[] = {
      {"/usr/lib/cgi-bin/NorvoTransferWS", "NorvoTransferWS",
       "/usr/lib/cgi-bin/NorvoTransferWS_WSDLADMIN.INI"},
      {"/srv/x.y/NorvoTransferWS.cgi", "NorvoTransferWS", "/srv/x.y/NorvoTransferWS_WSDLADMIN.INI"},
      {"/srv/x.y/prog", "prog", "/srv/x.y/prog_WSDLADMIN.INI"},
      {"a.b.c", "a.b", "a.b_WSDLADMIN.INI"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const TExecutableNames n = ExecutableNamesFrom(c.path);
    EXPECT_EQ(n.path, c.path);
    EXPECT_EQ(n.programName, c.program);
    EXPECT_EQ(n.adminFile, c.admin);
  }
}

TEST(ExecutableNames, Override) {
  OverrideRunningExecutable("/opt/svc/Transfer.exe");
  EXPECT_EQ(RunningExecutable().programName, "Transfer");
  EXPECT_EQ(RunningExecutable().adminFile, "/opt/svc/Transfer_WSDLADMIN.INI");
}

TEST(TextLines, JoinedWithCrLf) {
  EXPECT_EQ(JoinLinesCrLf({}), "");
  EXPECT_EQ(JoinLinesCrLf({"a", "", "b"}), "a\r\n\r\nb\r\n");
  struct Case {
    const char* in;
    const char* out;
  };
  // The last line gets a CRLF whether or not it had an ending. Empty text stays empty, but a
  // single "\n" counts as one empty line.
  const Case cases[] = {
      {"", ""}, {"a", "a\r\n"}, {"a\r\n", "a\r\n"}, {"a\nb", "a\r\nb\r\n"},
      {"a\rb\r\n\r\nc\n", "a\r\nb\r\n\r\nc\r\n"}, {"\n", "\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(RejoinLinesCrLf(c.in), c.out) << c.in;
}
