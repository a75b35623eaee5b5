// File names between the wide API and the ANSI code page: a name the code page holds
// arrives in the listing and is found by Download and Upload; a name it cannot hold keeps
// every letter, since the platform layer uses the wide API throughout (the one place where
// the answer is better than the "?" an ANSI program would show).
#include "windows/WindowsCgi.h"

#include <algorithm>
#include <functional>

using namespace norvo;
using namespace norvo::wintest;

TEST(WindowsNames, NamesSurviveTheRoundTrip) {
  TempDir dir("norvo-win-names");
  // "é" is in every Western code page; Greek and CJK letters are in none of them.
  struct Case { const char* what; std::string name; };
  const Case cases[] = {{"code page letter", "caf\xc3\xa9.txt"},
                        {"Greek", "\xce\xa9mega.txt"},
                        {"CJK", "\xe6\x97\xa5\xe6\x9c\xac.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CgiAnswer up = Post(UploadCall(dir / c.name, c.what));
    EXPECT_EQ(FaultText(up), "") << up.body;
    EXPECT_TRUE(FolderNames(dir.Path()).count(c.name));
    EXPECT_EQ(ReturnText(Post(DownloadCall(dir / c.name))), Base64(c.what));
  }
  const CgiAnswer list = Post(ListCall(dir.Path() + "\\*.*"));
  std::vector<std::string> names;
  auto doc = ParseXml(list.body);
  std::function<void(const XmlElement&)> walk = [&](const XmlElement& e) {
    if (e.LocalName() == "Name") names.push_back(TextOf(&e));
    for (const XmlElement* child : e.ChildElements()) walk(*child);
  };
  walk(*doc->DocumentElement());
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected) << list.body;
}
