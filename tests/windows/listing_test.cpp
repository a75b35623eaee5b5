// The listing on Windows: FindFirstFileW's entries under the attribute rules of the
// original (a read-only, hidden or system file and a folder are left out; an archive or
// normal file is listed), and the zone bias from GetTimeZoneInformation.
#include "windows/WindowsCgi.h"

#include <algorithm>
#include <functional>

#include "platform/TimeZone.h"

using namespace norvo;
using namespace norvo::wintest;

namespace {

std::vector<std::string> ListedNames(const CgiAnswer& a) {
  std::vector<std::string> names;
  auto doc = ParseXml(a.body);
  std::function<void(const XmlElement&)> walk = [&](const XmlElement& e) {
    if (e.LocalName() == "Name") names.push_back(TextOf(&e));
    for (const XmlElement* child : e.ChildElements()) walk(*child);
  };
  walk(*doc->DocumentElement());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(WindowsListing, AttributesDecideWhatIsListed) {
  TempDir dir("norvo-win-listing");
  struct Case { const char* name; DWORD attributes; bool listed; };
  const Case cases[] = {
      {"normal.txt", FILE_ATTRIBUTE_NORMAL, true},
      {"archive.txt", FILE_ATTRIBUTE_ARCHIVE, true},
      {"readonly.txt", FILE_ATTRIBUTE_READONLY, false},
      {"hidden.txt", FILE_ATTRIBUTE_HIDDEN, false},
      {"system.txt", FILE_ATTRIBUTE_SYSTEM, false},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    Spit(dir / c.name, "12345");
    ASSERT_TRUE(SetFileAttributesW(Wide(dir / c.name).c_str(), c.attributes)) << c.name;
    if (c.listed) expected.push_back(c.name);
  }
  ASSERT_TRUE(CreateDirectoryW(Wide(dir / "folder").c_str(), nullptr));
  std::sort(expected.begin(), expected.end());
  const CgiAnswer a = Post(ListCall(dir.Path() + "\\*.*"));
  EXPECT_EQ(ListedNames(a), expected) << a.body;
  EXPECT_NE(a.body.find(">5</Size>"), std::string::npos) << a.body;
  // Read-only files are left so that the folder can go.
  for (const Case& c : cases) SetFileAttributesW(Wide(dir / c.name).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsTimeZone, OffsetIsTheSystemsBias) {
  TIME_ZONE_INFORMATION zone;
  const DWORD which = GetTimeZoneInformation(&zone);
  long bias = zone.Bias;
  if (which == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
  if (which == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
  EXPECT_EQ(LocalUtcOffsetSecondsNow(), -bias * 60);
}
