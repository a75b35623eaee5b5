// AvailableFiles on real folders: which entries are listed, in which order, and how
// their size and last-write time are reported. Windows' own attribute rules and zone are
// tests/windows/listing_test.cpp's.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <ctime>

#include "files/FileTestSupport.h"
#include "platform/DateTime.h"
#include "service/NorvoTransferImpl.h"
#include "support/SymbolicLinks.h"
#include "support/SystemSkips.h"

using namespace norvo;
using namespace norvo::test;

namespace {

// Each test lays out files in the fixture's temporary folder, passes a folder text to
// AvailableFiles and compares the returned array with what was put on disk. Names keeps the
// array's order for the test about order, NameSet drops it for tests about which entries match,
// and Find picks one entry to check its size or time. Where a test sets modes or write times, it
// does so after writing the content and before listing.
std::vector<std::string> Names(const TDinRemoteFileArray& files) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f->Name);
  return names;
}

// A set also hides duplicates: a name listed twice would look the same here as one listed once.
std::set<std::string> NameSet(const TDinRemoteFileArray& files) {
  auto names = Names(files);
  return {names.begin(), names.end()};
}

// The pointer belongs to an element of `files`, so the array has to stay in a variable while the
// result is used. Null means the name is not listed.
const TRemoteFile* Find(const TDinRemoteFileArray& files, const std::string& name) {
  for (const auto& f : files)
    if (f->Name == name) return f.get();
  return nullptr;
}

// Days and the fraction of a day add up to one TDateTime. The checks are EXPECT because an ASSERT
// cannot be used in a function that returns a value.
TDateTime Local(int y, int mo, int d, int h, int mi, int s) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(y, mo, d, date));
  EXPECT_TRUE(TryEncodeTime(h, mi, s, 0, time));
  return date + time;
}

class Listing : public TempDirTest {
protected:
  TNorvoTransfer service;
};

}  // namespace

TEST_F(Listing, TrailingSeparatorListsPlainFilesInsideInDirectoryOrder) {
  for (const char* name : {"a.txt", "b.bin", "noext", "c.dat"}) WriteBytes(Path(name), name);
  MakeFolder(Path("sub"));
  WriteBytes(Path("sub/inner.txt"), "x");

  // The directory's own order, as the system's search gives it, without the subdirectory.
  std::vector<std::string> expected;
  // Read only after the last entry is made, since adding entries may change the order in which the
  // system returns them.
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    const std::string name = e.path().filename().string();
    if (name[0] != '.' && name != "sub") expected.push_back(name);
  }

  // Slash, backslash and a doubled slash at the end all have to give the same listing.
  for (const std::string& folder : {dir_ + "/", dir_ + "\\", dir_ + "//"}) {
    TDinRemoteFileArray files = service.AvailableFiles(folder);
    EXPECT_EQ(Names(files), expected) << folder;
  }
}

// Without a trailing separator the last part is a prefix to match in the parent. "data" finds
// data.txt, database.mdb and DATA2, but not mydata.txt, where it is not at the start. The folder
// data matches too but is no file, and inside.txt shows that its content is not listed instead.
TEST_F(Listing, FolderWithoutSeparatorListsParentEntriesBeginningWithIt) {
  MakeFolder(Path("data"));
  WriteBytes(Path("data/inside.txt"), "x");
  for (const char* name : {"data.txt", "database.mdb", "DATA2", "other.txt", "mydata.txt"})
    WriteBytes(Path(name), name);

  EXPECT_EQ(NameSet(service.AvailableFiles(Path("data"))),
            (std::set<std::string>{"data.txt", "database.mdb", "DATA2"}));
}

TEST_F(Listing, EmptyFolderTextListsWorkingDirectory) {
  WriteBytes(Path("here.txt"), "x");
  EnterDir();
  EXPECT_EQ(NameSet(service.AvailableFiles("")), std::set<std::string>{"here.txt"});
  MakeFolder(Path("sub"));
  EnterDir("sub");
  // From inside sub, "..\" leads back to the folder of here.txt, so the backslash counts as a
  // separator on Linux too. The folder sub matches but is left out.
  EXPECT_EQ(NameSet(service.AvailableFiles("..\\")), std::set<std::string>{"here.txt"});
}

TEST_F(Listing, OnlyPlainWritableFilesAreListed) {
#ifdef _WIN32
  NORVO_SKIP_ON_WINDOWS("modes, named pipes and links; Windows' attribute rules are tests/windows/listing_test's");
#else
  struct Entry { const char* name; bool listed; };
  const Entry entries[] = {
      {"plain.txt", true},     {"writeonly.txt", true}, {"readonly.txt", false},
      {".hidden", false},      {"pipe", false},         {"sub", false},
      {"dangling", false},     {"link.txt", true},      {"linkdir", false},
  };
  WriteBytes(Path("plain.txt"), "12345");
  WriteBytes(Path("writeonly.txt"), "1");
  // Write permission alone is enough: a file that its owner cannot read is still listed.
  ASSERT_EQ(chmod(Path("writeonly.txt").c_str(), 0200), 0);
  WriteBytes(Path("readonly.txt"), "1");
  ASSERT_EQ(chmod(Path("readonly.txt").c_str(), 0444), 0);
  WriteBytes(Path(".hidden"), "1");
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("nowhere", Path("dangling").c_str()), 0);
  // Link targets are relative to the folder that holds the link, so this one reaches the plain.txt
  // written above.
  ASSERT_EQ(symlink("plain.txt", Path("link.txt").c_str()), 0);
  ASSERT_EQ(symlink("sub", Path("linkdir").c_str()), 0);

  TDinRemoteFileArray files = service.AvailableFiles(dir_ + "/");
  for (const Entry& e : entries) EXPECT_EQ(Find(files, e.name) != nullptr, e.listed) << e.name;
  // The count catches entries the table does not name. The three are plain.txt, writeonly.txt and
  // link.txt.
  EXPECT_EQ(files.size(), 3u);
  // A link is listed as the file it leads to.
  ASSERT_NE(Find(files, "link.txt"), nullptr);
  // 5 is the length of "12345" in plain.txt. The link's own size would be 9, the length of its
  // target text.
  EXPECT_EQ(Find(files, "link.txt")->Size, 5);
#endif
}

TEST_F(Listing, EmptyMissingAndInvalidFoldersGiveEmptyArrays) {
  MakeFolder(Path("empty"));
  WriteBytes(Path("file.txt"), "x");
  // The last text is built with its length, 9, because a plain C string would end at the NUL and
  // leave only "bad". A file used as a folder and a prefix without matches also give an empty
  // array, not a fault.
  const std::string folders[] = {
      Path("empty/"), Path("missing/"), Path("missing/deeper/"), Path("file.txt/"),
      Path("nomatch"), std::string("bad\0name/", 9),
  };
  for (const std::string& folder : folders) EXPECT_TRUE(service.AvailableFiles(folder).empty()) << folder;
}

TEST_F(Listing, PatternIgnoresLetterCase) {
  for (const char* name : {"Report.TXT", "report.doc", "REPORTING", "other"}) WriteBytes(Path(name), "x");
  EXPECT_EQ(NameSet(service.AvailableFiles(Path("rEpOrT"))),
            (std::set<std::string>{"Report.TXT", "report.doc", "REPORTING"}));
  // Wildcards in the last part work as a pattern. In "?EPORT." below, "?" takes the first letter
  // and the dot must follow the T, which leaves out REPORTING.
  EXPECT_EQ(NameSet(service.AvailableFiles(Path("*.txt"))), std::set<std::string>{"Report.TXT"});
  EXPECT_EQ(NameSet(service.AvailableFiles(Path("?EPORT."))),
            (std::set<std::string>{"Report.TXT", "report.doc"}));
}

TEST_F(Listing, ModifiedIsLocalTimeWithEvenSecondsAndNoMilliseconds) {
  NORVO_SKIP_WITHOUT_TZ();
  // POSIX zone texts count west as positive, so "-3" is three hours ahead of UTC. The zone has no
  // summer time, which keeps the offset the same on whatever day the test runs.
  ZoneScope zone("<+03>-3");
  struct Case { const char* name; time_t utc; long nanos; TDateTime expected; };
  // Seconds are cut, not rounded: 10:20:30.999999999 UTC stays 13:20:30. In the midnight row
  // 21:00:01 UTC becomes 00:00:01 on the leap day and then 00:00:00. Dates outside 1980 to 2107
  // are moved to the nearest limit, which is in local time and so not shifted by the zone.
  const Case cases[] = {
      {"odd.txt", Utc(2021, 6, 15, 10, 20, 31), 500000000, Local(2021, 6, 15, 13, 20, 30)},
      {"even.txt", Utc(2021, 6, 15, 10, 20, 30), 999999999, Local(2021, 6, 15, 13, 20, 30)},
      {"midnight.txt", Utc(2020, 2, 28, 21, 0, 1), 0, Local(2020, 2, 29, 0, 0, 0)},
      {"early.txt", Utc(1975, 1, 1, 0, 0, 0), 0, Local(1980, 1, 1, 0, 0, 0)},
      {"late.txt", Utc(2200, 1, 1, 0, 0, 0), 0, Local(2107, 12, 31, 23, 59, 58)},
  };
  for (const Case& c : cases) {
    WriteBytes(Path(c.name), "abc");
    // Has to follow WriteBytes, since writing sets the last-write time anew.
    SetWriteTime(Path(c.name), c.utc, c.nanos);
  }
  TDinRemoteFileArray files = service.AvailableFiles(dir_ + "/");
  ASSERT_EQ(files.size(), std::size(cases));
  for (const Case& c : cases) {
    const TRemoteFile* f = Find(files, c.name);
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(f->Modified, c.expected) << c.name;
    DateTimeParts parts = DecodeDateTime(f->Modified);
    EXPECT_EQ(parts.second % 2, 0) << c.name;
    EXPECT_EQ(parts.msec, 0) << c.name;
    EXPECT_EQ(f->Size, 3) << c.name;
  }
}

TEST_F(Listing, ModifiedUsesTheOffsetInForceNowForEveryDate) {
  NORVO_SKIP_WITHOUT_TZ();
  // Winter and summer dates shift alike: by today's offset, not their own.
  ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  WriteBytes(Path("winter.txt"), "x");
  SetWriteTime(Path("winter.txt"), Utc(2021, 1, 15, 12, 0, 0));
  WriteBytes(Path("summer.txt"), "x");
  SetWriteTime(Path("summer.txt"), Utc(2021, 7, 15, 12, 0, 0));

  TDinRemoteFileArray files = service.AvailableFiles(dir_ + "/");
  ASSERT_EQ(files.size(), 2u);
  const TRemoteFile* winter = Find(files, "winter.txt");
  const TRemoteFile* summer = Find(files, "summer.txt");
  ASSERT_TRUE(winter && summer);
  // 15 January to 15 July 2021 is 181 days. If each date used its own offset, summer would be one
  // hour further on and the difference 181 + 1/24.
  EXPECT_EQ(summer->Modified - winter->Modified, 181.0);
  int hour = DecodeDateTime(winter->Modified).hour;
  // 12:00 UTC is 13:00 or 14:00, depending on whether the test itself runs in winter or summer
  // time.
  EXPECT_TRUE(hour == 13 || hour == 14) << hour;
}

TEST_F(Listing, SizeIsTheLow32BitsAsSignedNumber) {
  struct Case { const char* name; long long size; int32_t expected; };
  // Sizes from 2^31 up turn negative: 3000000000 - 4294967296 = -1294967296. From 2^32 on they
  // start again, so 2^32 + 7 reads as 7.
  const Case cases[] = {
      {"small", 5, 5},
      {"max", 2147483647, 2147483647},
      {"negative", 3000000000LL, -1294967296},
      {"wrapped", (1LL << 32) + 7, 7},
  };
  for (const Case& c : cases) SetSize(Path(c.name), c.size);
  TDinRemoteFileArray files = service.AvailableFiles(dir_ + "/");
  for (const Case& c : cases) {
    const TRemoteFile* f = Find(files, c.name);
    ASSERT_NE(f, nullptr) << c.name;
    EXPECT_EQ(f->Size, c.expected) << c.name;
  }
}
