/*
 * Checks day-number encoding and decoding against fixed calendar dates, then field ranges and the
 * local UTC offset. The round trip encodes date and time separately, joins them into one value and
 * decodes that. The zone test changes the process-wide TZ variable and puts it back at the end.
 */
#include <gtest/gtest.h>

#include "platform/DateTime.h"

using namespace norvo;

TEST(DateTime, EncodeDecodeRoundTrips) {
  struct Case { int y, mo, d, h, mi, s, ms; double days; };
  const Case cases[] = {
      {1899, 12, 30, 0, 0, 0, 0, 0},
      {1900, 1, 1, 0, 0, 0, 0, 2},
      {2004, 3, 5, 14, 7, 9, 123, 38051},
      {2000, 2, 29, 23, 59, 59, 999, 36585},
      {1, 1, 1, 0, 0, 0, 0, -693593},
      {9999, 12, 31, 12, 0, 0, 0, 2958465},
  };
  for (const Case& c : cases) {
    TDateTime d = 0, t = 0;
    ASSERT_TRUE(TryEncodeDate(c.y, c.mo, c.d, d));
    EXPECT_EQ(d, c.days) << c.y << "-" << c.mo << "-" << c.d;
    ASSERT_TRUE(TryEncodeTime(c.h, c.mi, c.s, c.ms, t));
    // On negative days the time is subtracted, so day -2 with a time of 0.25 becomes -2.25, not
    // -1.75.
    TDateTime v = d >= 0 ? d + t : d - t;
    DateTimeParts p = DecodeDateTime(v);
    EXPECT_EQ(p.year, c.y);
    EXPECT_EQ(p.month, c.mo);
    EXPECT_EQ(p.day, c.d);
    EXPECT_EQ(p.hour, c.h);
    EXPECT_EQ(p.minute, c.mi);
    EXPECT_EQ(p.second, c.s);
    EXPECT_EQ(p.msec, c.ms);
  }
}

TEST(DateTime, RejectsOutOfRangeFields) {
  TDateTime v;
  EXPECT_FALSE(TryEncodeDate(2004, 2, 30, v));
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, v));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
  EXPECT_FALSE(TryEncodeDate(10000, 1, 1, v));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, v));
}

#include <cstdlib>

#include "platform/TimeZone.h"

TEST(TimeZone, FollowsTZ) {
#ifdef _WIN32
  GTEST_SKIP() << "Linux only: the zone from TZ (Windows: GetTimeZoneInformation)";
#else
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv.
  std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  EXPECT_EQ(LocalUtcOffsetSecondsNow(), 0);
  // POSIX TZ offsets count west of UTC as positive, so 3 here means -10800 seconds.
  setenv("TZ", "<-03>3", 1);
  EXPECT_EQ(LocalUtcOffsetSecondsNow(), -3 * 3600);
  setenv("TZ", "<+0530>-5:30", 1);
  EXPECT_EQ(LocalUtcOffsetSecondsNow(), 5 * 3600 + 1800);
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
#endif
}
