// The Linux file layer on its own: absolute paths, error texts, name masks, DOS times,
// attribute flags and full-length reads. On Windows the parts every system shares run;
// the Windows layer's own texts, attributes and handles are tests/windows' and
// tests/platform's.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileTestSupport.h"
#include "support/TempFolder.h"
#include "platform/DirectorySearch.h"
#include "platform/DosDateTime.h"
#include "platform/ErrorText.h"
#include "platform/ExclusiveOpen.h"
#include "platform/FileConfinement.h"
#include "platform/FileHandle.h"
#include "platform/FileReplacement.h"
#include "platform/FullPath.h"
#include "platform/PathSyntax.h"
#include "platform/Wildcard.h"
#include "support/SystemSkips.h"

using namespace norvo;

// Most tests here run a table of inputs and expected results through one function of the file
// layer, with EXPECT so that a failing row does not stop the rest. The others work on real pipes
// and temporary folders. Some change state that outlasts a single call, namely the TZ variable,
// the SIGPIPE handler and the current confinement, and put it back before they end, so that later
// tests in the process start from the same state.
TEST(FullPath, ResolvesAsTextAgainstBase) {
  struct Case { const char* path; const char* expected; };
  // Paths are resolved as text, so "sub\..\a.txt" needs no folder sub. A trailing separator
  // survives, even in "a/../", which gives "/base/dir/" where "a/.." gives "/base/dir". Surplus
  // ".." stops at the root, and an empty path stays empty instead of becoming the base.
  const Case cases[] = {
      {"file.txt", "/base/dir/file.txt"},
      {"..\\x.txt", "/base/x.txt"},
      {"sub\\..\\a.txt", "/base/dir/a.txt"},
      {"./a/./b", "/base/dir/a/b"},
      {"a/", "/base/dir/a/"},
      {"a\\", "/base/dir/a/"},
      {"a//b", "/base/dir/a/b"},
      {".", "/base/dir"},
      {"..", "/base"},
      {"a/..", "/base/dir"},
      {"a/../", "/base/dir/"},
      {"/abs/../x", "/x"},
      {"/../../x", "/x"},
      {"\\abs\\y", "/abs/y"},
      {"/", "/"},
      {"../../../..", "/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandFileName(c.path, "/base/dir"), c.expected) << c.path;
}

TEST(FullPath, RelativeToWorkingDirectory) {
#ifdef _WIN32
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(ExpandFileName("x"), cwd + (cwd.back() == '\\' ? "" : "\\") + "x");
#else
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // In the root folder cwd is "/" itself, and joining it unchanged would give "//x". The
  // std::string makes this a comparison of text, not of addresses.
  EXPECT_EQ(ExpandFileName("x"), std::string(cwd == std::string("/") ? "" : cwd) + "/x");
#endif
  // The length 3 keeps the NUL and the "b" in the string; without it the text would be just "a".
  EXPECT_FALSE(IsValidPathText(std::string("a\0b", 3)));
  EXPECT_TRUE(IsValidPathText("a b"));
}

TEST(ErrorText, TrimsTrailingSpaceControlAndPeriods) {
  struct Case { const char* text; const char* expected; };
  // Only the end is trimmed, and any mix of the characters goes in one run: "abc. . \t" loses five
  // characters. Periods inside and spaces in front stay. 0x7F counts as a control character, so
  // "\x7f." leaves nothing.
  const Case cases[] = {
      {"Access is denied.\r\n", "Access is denied"},
      {"abc. . \t", "abc"},
      {"x...", "x"},
      {"a.b", "a.b"},
      {"  lead", "  lead"},
      {"\x7f.", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimErrorText(c.text), c.expected) << c.text;
}

TEST(ErrorText, SystemTextsAndInUse) {
  NORVO_SKIP_ON_WINDOWS("strerror's texts; FormatMessage's are tests/windows/error_text_test's");
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
  for (int e = 1; e < 134; ++e) {
    std::string text = SystemErrorText(e);
    // ASSERT, because back() on an empty string is undefined.
    ASSERT_FALSE(text.empty()) << e;
    EXPECT_NE(text.back(), '.') << e;
  }
  EXPECT_EQ(FileError::FromCode(EACCES).Text(), "Permission denied");
  EXPECT_EQ(FileError::InUse().Text(), "The file is in use by another process");
  EXPECT_FALSE(FileError{}.Failed());
}

TEST(Wildcard, MatchesMasks) {
  struct Case { const char* name; const char* mask; bool expected; };
  // A mask has to cover the whole name, so "abc" does not match "abcd". "*a*a*a*" needs three
  // separate letters: "aaa" passes with every star empty, while "aa" runs out.
  const Case cases[] = {
      {"data.txt", "data*.*", true},
      {"database.mdb", "data*.*", true},
      {"data", "data*.*", true},  // trailing "*.*" needs no dot
      {"DATA.TXT", "data*.*", true},
      {"mydata", "data*.*", false},
      {"README", "*.*", true},
      {"a.b.c", "*.*", true},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"h\xC3\xA9llo", "h?llo", true},  // "?" is one character, not one byte
      {"aXYc", "a*c", true},
      {"aXYd", "a*c", false},
      {"x.txt", "*.TXT", true},
      {"x.txt.bak", "*.txt", false},
      {"x", "*.txt", false},
      {"abc", "ABC", true},
      {"abcd", "abc", false},
      {"aaa", "*a*a*a*", true},
      {"aa", "*a*a*a*", false},
      {"\xC3\xA9", "\xC3\x89", false},  // case folding is ASCII only
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.expected) << c.name << " ~ " << c.mask;
}

namespace {
// From the top: seven bits of years since 1980, four of month, five of day, five of hour, six of
// minute and five of second halves. 2021-06-15 13:20:30 packs to 0x52CF6A8F. Seven bits reach 1980
// + 127 = 2107, the last year that fits. Nothing is checked here, so tests can also build invalid
// dates.
uint32_t Dos(int y, int mo, int d, int h, int mi, int s) {
  return (uint32_t(y - 1980) << 25) | (uint32_t(mo) << 21) | (uint32_t(d) << 16) |
         (uint32_t(h) << 11) | (uint32_t(mi) << 5) | uint32_t(s / 2);
}
}  // namespace

TEST(DosDateTime, PacksCutsOddSecondsAndClamps) {
  struct Case { int64_t local; uint32_t expected; };
  // The input is already local time, so Utc serves only to turn fields into seconds without a
  // zone. Second 31 is stored as 15 and read back as 30. The rows on both sides of 1980 and 2108
  // fix the exact limits, and the two extreme values must be clamped too, not wrap into a
  // valid-looking date.
  const Case cases[] = {
      {test::Utc(2021, 6, 15, 13, 20, 31), Dos(2021, 6, 15, 13, 20, 30)},
      {test::Utc(2021, 6, 15, 13, 20, 30), Dos(2021, 6, 15, 13, 20, 30)},
      {test::Utc(2000, 2, 29, 23, 59, 59), Dos(2000, 2, 29, 23, 59, 58)},
      {test::Utc(1980, 1, 1, 0, 0, 1), Dos(1980, 1, 1, 0, 0, 0)},
      {test::Utc(1979, 12, 31, 23, 59, 59), Dos(1980, 1, 1, 0, 0, 0)},
      {test::Utc(1970, 1, 1, 0, 0, 0), Dos(1980, 1, 1, 0, 0, 0)},
      {-5000000000LL, Dos(1980, 1, 1, 0, 0, 0)},
      {test::Utc(2107, 12, 31, 23, 59, 59), Dos(2107, 12, 31, 23, 59, 58)},
      {test::Utc(2108, 1, 1, 0, 0, 0), Dos(2107, 12, 31, 23, 59, 58)},
      {int64_t(1) << 50, Dos(2107, 12, 31, 23, 59, 58)},
  };
  for (const Case& c : cases) EXPECT_EQ(PackDosDateTime(c.local), c.expected) << c.local;
}

// The listing's packer against the packing through gmtime_r: the same fields in every
// zone, "right/" zones (which count leap seconds) included, at day, month and year ends
// and over the whole DOS range.
TEST(DosDateTime, PackerAgreesWithPackingInEveryZone) {
#ifdef _WIN32
  NORVO_SKIP_WITHOUT_TZ();
#else
  const char* old = std::getenv("TZ");
  // Copied, because setenv below may invalidate the text getenv points to. Afterwards `old` only
  // tells whether TZ was set.
  const std::string saved = old ? old : "";
  std::vector<int64_t> times = {-5000000000LL, -1, 0, int64_t(1) << 50};
  // The first of each chosen month, give or take two seconds, crosses year ends and the end of
  // February in leap and common years. 86399 is the last second of that day. 1979 and 2108 lie
  // just outside the DOS range.
  for (int year = 1979; year <= 2108; ++year)
    for (int month : {1, 2, 3, 12})
      for (int64_t delta : {-2, -1, 0, 1, 2, 86399})
        times.push_back(test::Utc(year, month, 1, 0, 0, 0) + delta);
  // The step is 90 days and 1777 seconds, so the time of day moves on by 29 minutes and 37 seconds
  // each turn instead of repeating.
  for (int64_t t = test::Utc(1979, 12, 1, 0, 0, 0); t < test::Utc(2108, 2, 1, 0, 0, 0);
       t += 7777777)
    times.push_back(t);
  for (const char* zone : {"UTC", "right/UTC", "Europe/Berlin", "right/America/Sao_Paulo"}) {
    setenv("TZ", zone, 1);
    tzset();
    // Built after tzset and anew for each zone, so that it is constructed under the zone being
    // compared.
    const DosDateTimePacker packer;
    for (int64_t t : times) EXPECT_EQ(packer.Pack(t), PackDosDateTime(t)) << zone << " " << t;
  }
  // An unset TZ has to be unset again: an empty one would mean UTC, not the system's own zone.
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
#endif
}

TEST(DosDateTime, ExpandsToDateTime) {
  TDateTime date = 0, time = 0, value = 0;
  ASSERT_TRUE(TryEncodeDate(2021, 6, 15, date));
  ASSERT_TRUE(TryEncodeTime(13, 20, 30, 0, time));
  ASSERT_TRUE(TryDosDateTimeToDateTime(Dos(2021, 6, 15, 13, 20, 30), value));
  EXPECT_EQ(value, date + time);

  // Each wrong value still fits its bit field and does not spill into the next one. Second 60, for
  // example, is stored as 30 where five bits hold up to 31. So the refusal comes from the range
  // check of that one field.
  const uint32_t invalid[] = {Dos(2021, 0, 15, 0, 0, 0), Dos(2021, 2, 30, 0, 0, 0),
                              Dos(2021, 1, 1, 24, 0, 0), Dos(2021, 1, 1, 0, 60, 0),
                              Dos(2021, 1, 1, 0, 0, 60)};
  for (uint32_t dos : invalid) EXPECT_FALSE(TryDosDateTimeToDateTime(dos, value)) << dos;
}

TEST(DirectorySearch, AttributeFlagsFromModeAndName) {
#ifdef _WIN32
  NORVO_SKIP_ON_WINDOWS("flags from stat modes; Windows reports its own attributes");
#else
  struct Case { mode_t mode; const char* name; uint32_t expected; };
  // For regular files any owner write bit gives faArchive and its absence faReadOnly, while a
  // folder with mode 0555 gets no faReadOnly. A leading dot adds faHidden to either. Whatever is
  // neither file nor folder is faSysFile.
  const Case cases[] = {
      {S_IFREG | 0644, "a.txt", faArchive},
      {S_IFREG | 0200, "a.txt", faArchive},
      {S_IFREG | 0444, "a.txt", faReadOnly},
      {S_IFREG | 0644, ".profile", faArchive | faHidden},
      {S_IFREG | 0444, ".ro", faReadOnly | faHidden},
      {S_IFDIR | 0755, "sub", faDirectory},
      {S_IFDIR | 0555, ".git", faDirectory | faHidden},
      {S_IFIFO | 0644, "pipe", faSysFile},
      {S_IFSOCK | 0755, "sock", faSysFile},
      {S_IFCHR | 0666, "null", faSysFile},
      {S_IFLNK | 0777, "dangling", faSysFile},
  };
  for (const Case& c : cases) EXPECT_EQ(FileAttributes(c.mode, c.name), c.expected) << c.name;
#endif
}

TEST(FileHandle, ReadExactlyReportsShortRead) {
#ifdef _WIN32
  NORVO_SKIP_ON_WINDOWS("file descriptors of pipe(2)");
#else
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FileHandle reader(fds[0]);
  {
    // The block closes the write end before the read. While a writer is open, a read for a fourth
    // byte would wait forever instead of meeting the end.
    FileHandle writer(fds[1]);
    ASSERT_TRUE(writer.WriteAll("abc", 3));
  }
  char buffer[4];
  EXPECT_FALSE(reader.ReadExactly(buffer, 4));
  // errno 0 tells an early end of data from a read error. The three bytes that did arrive are in
  // the buffer; the fourth is not set.
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(std::string(buffer, 3), "abc");
#endif
}

TEST(FileHandle, WriteAllReportsFailure) {
#ifdef _WIN32
  NORVO_SKIP_ON_WINDOWS("file descriptors of pipe(2) and SIGPIPE");
#else
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FileHandle writer(fds[1]);
  close(fds[0]);
  // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process. Ignored,
  // it lets the write fail with EPIPE instead.
  auto previous = signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(writer.WriteAll("abc", 3));
  EXPECT_EQ(errno, EPIPE);
  signal(SIGPIPE, previous);
#endif
}

// Inside a confinement a NUL byte cannot cut a path short into another one: every file
// call refuses the text as a whole.
TEST(FileConfinement, PathWithNulByteIsRefused) {
  TempFolder dir("norvo-confine-nul");
  Spit(dir / "a.txt", "in root");
  ConfinementScope scope(FileConfinement::Beneath(dir.Path()));
  using namespace std::string_literals;
#ifdef _WIN32
  const int invalid = ERROR_INVALID_NAME;
#else
  const int invalid = EINVAL;
#endif
  // The s suffix keeps the NUL and what follows it. Cut at the NUL, the first path would be the
  // existing a.txt and the second the folder itself, so a call that shortened the text would not
  // report this error.
  for (const std::string& path : {dir / "a.txt\0/../../etc/passwd"s, dir / "\0a.txt"s}) {
    FileHandle file;
    EXPECT_EQ(OpenExclusiveForRead(path, file).code, invalid);
    FileReplacement replacement;
    EXPECT_EQ(replacement.Begin(path).code, invalid);
    DirectorySearch search(path + "/*.*", faArchive);
    TSearchRec rec;
    // The search returns no error code here; a refused path shows as a search without entries.
    EXPECT_FALSE(search.Next(rec));
  }
  // The refused replacement must not have touched the file that the shortened path names.
  EXPECT_EQ(Slurp(dir / "a.txt"), "in root");
}

// The confinement holds for the thread that set it, for as long as the scope lasts.
TEST(FileConfinement, ScopeSetsTheRootForRelativePaths) {
  TempFolder dir("norvo-confine-scope");
  EXPECT_FALSE(CurrentConfinement().Confined());
  {
    // The root is given with a trailing slash, yet the paths expanded below hold no doubled
    // separator.
    ConfinementScope scope(FileConfinement::Beneath(dir.Path() + "/"));
    EXPECT_TRUE(CurrentConfinement().Confined());
    EXPECT_EQ(ExpandFileName("x/../y.txt"), dir / "y.txt");
    // A path that leaves the root appears in messages as it was asked for, with the system's
    // separators. One inside the root, as in the next check, appears in full.
    EXPECT_EQ(PathInMessage(ExpandFileName("../y.txt"), "..\\y.txt"), std::string("..") + kPreferredSeparator + "y.txt");
    EXPECT_EQ(PathInMessage(ExpandFileName("y.txt"), "y.txt"), dir / "y.txt");
  }
  EXPECT_FALSE(CurrentConfinement().Confined());
  // Without a confinement the full path is shown, even though the request was relative.
  EXPECT_EQ(PathInMessage("/elsewhere/y.txt", "y.txt"), "/elsewhere/y.txt");
}
