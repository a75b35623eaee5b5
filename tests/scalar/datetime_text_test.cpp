// Date-time text in and out, with the server's zone set through TZ.
#include <gtest/gtest.h>

#include "platform/DateTime.h"
#include "soap/ScalarText.h"
#include "support/ZoneScope.h"
#include "support/SystemSkips.h"

namespace norvo {
namespace {

// Checks both directions of date-time text: FormatXsdDateTime turns a local TDateTime into text
// with an offset, and ParseXsdDateTime turns text back into the local time of the current zone.
// Expected values are built with At from calendar fields and compared as text through Show. The
// zone is process state, so a ZoneScope is set up before the calls that read it, and the tests
// that need several zones first check that the system can switch them.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(y, mo, d, date));
  EXPECT_TRUE(TryEncodeTime(h, mi, s, ms, time));
  // Day 0 is 1899-12-30, so earlier days have a negative whole part while the time of day still
  // grows away from zero. 1899-12-29 06:00 is -1 - 0.25 = -1.25; adding would give -0.75, which
  // reads as 18:00 on day 0.
  return date >= 0 ? date + time : date - time;  // the fraction counts from the day's start
}

// The fixed bias of 0 keeps the current zone out of the result, so two values compare equal when
// their fields agree to the millisecond, whatever tiny rounding the doubles carry.
std::string Show(TDateTime v) { return FormatXsdDateTime(v, 0); }

TEST(DateTimeText, ZoneBiasFollowsTz) {
  NORVO_SKIP_WITHOUT_TZ();
  // The bias is the number of minutes to add to local time to reach UTC, so its sign is the
  // reverse of the written offset: -03:00 is 180 and +05:30 is -330.
  struct {
    const char* tz;
    int bias;
  } cases[] = {{kZoneMinus3, 180}, {kZoneUtc, 0}, {kZonePlus530, -330}};
  for (auto& c : cases) {
    ZoneScope zone(c.tz);
    EXPECT_EQ(CurrentZoneBias(), c.bias) << c.tz;
  }
}

TEST(DateTimeText, FormatWritesLocalTimeAndCurrentOffset) {
  NORVO_SKIP_WITHOUT_TZ();
  struct {
    const char* tz;
    const char* text;
  } cases[] = {
      {kZoneMinus3, "2004-03-05T14:07:09.123-03:00"},
      {kZoneUtc, "2004-03-05T14:07:09.123Z"},
      {kZonePlus530, "2004-03-05T14:07:09.123+05:30"},
  };
  for (auto& c : cases) {
    ZoneScope zone(c.tz);
    EXPECT_EQ(FormatXsdDateTime(At(2004, 3, 5, 14, 7, 9, 123)), c.text) << c.tz;
  }
  EXPECT_EQ(FormatXsdDateTime(At(1980, 1, 1), 0), "1980-01-01T00:00:00.000Z");
  // With the bias passed in, the zone plays no part. -61 minutes is written as +01:01, and the
  // year 5 is padded to four digits.
  EXPECT_EQ(FormatXsdDateTime(At(5, 12, 31, 23, 59, 59, 999), -61), "0005-12-31T23:59:59.999+01:01");
  EXPECT_EQ(FormatXsdDateTime(At(1899, 12, 29, 6), 0), "1899-12-29T06:00:00.000Z");
  // A summer date carries the offset in force now, not its own.
  EXPECT_EQ(FormatXsdDateTime(At(2004, 7, 1, 12), 60), "2004-07-01T12:00:00.000-01:00");
}

// Text without an offset is read as UTC, so a bare date at -03:00 lands at 21:00 the day before.
// Fractions of a second are dropped: .999999 does not round up. Anything after Z is ignored, and
// the one-digit offset +05:3 counts as 5 h 3 min, taking 14:07:09 to 09:04:09.
TEST(DateTimeText, ParseGivesServerLocalTime) {
  NORVO_SKIP_WITHOUT_TZ();
  struct Case {
    const char* tz;
    const char* text;
    TDateTime expected;
  } cases[] = {
      {kZoneMinus3, "2004-03-05T14:07:09.123-03:00", At(2004, 3, 5, 14, 7, 9)},
      {kZoneMinus3, "2004-03-05T17:07:09Z", At(2004, 3, 5, 14, 7, 9)},
      {kZoneMinus3, "2004-03-05T17:07:09", At(2004, 3, 5, 14, 7, 9)},
      {kZoneMinus3, "2004-03-05", At(2004, 3, 4, 21)},
      {kZoneMinus3, "2004-03-05T14:07:09+05:30", At(2004, 3, 5, 5, 37, 9)},
      {kZoneMinus3, " \t2004-03-05T17:07:09Zjunk\r\n", At(2004, 3, 5, 14, 7, 9)},
      {kZoneUtc, "2004-03-05T14:07:09.123Z", At(2004, 3, 5, 14, 7, 9)},
      {kZoneUtc, "2004-03-05T14:07:09-03:00", At(2004, 3, 5, 17, 7, 9)},
      {kZoneUtc, "2004X03Y05T14h07m09", At(2004, 3, 5, 14, 7, 9)},  // separators unchecked
      {kZoneUtc, "2004-03-05T14:07:09+05:3", At(2004, 3, 5, 9, 4, 9)},
      {kZoneUtc, "2004-01-01T00:30:00+01:00", At(2003, 12, 31, 23, 30)},
      {kZonePlus530, "2004-03-05T14:07:09+05:30", At(2004, 3, 5, 14, 7, 9)},
      {kZonePlus530, "2004-03-05T14:07:09Z", At(2004, 3, 5, 19, 37, 9)},
      {kZonePlus530, "2004-03-05T23:00:00.999999Z", At(2004, 3, 6, 4, 30)},
      {kZoneUtc, "1899-12-29T06:00:00", At(1899, 12, 29, 6)},
      {kZoneUtc, "1899-12-30T01:00:00+02:00", At(1899, 12, 29, 23)},
      {kZoneUtc, "0001-01-01T10:00:00", At(1, 1, 1, 10)},
  };
  for (const Case& c : cases) {
    ZoneScope zone(c.tz);
    EXPECT_EQ(Show(ParseXsdDateTime(c.text)), Show(c.expected)) << c.tz << " " << c.text;
  }
}

TEST(DateTimeText, ParseFailures) {
  ZoneScope zone(kZoneUtc);
  // The message shows which stage refused the text: the layout of the date, the layout of the
  // time, the digits of the offset, or the encoding of well-formed numbers. 2004-02-30 gets
  // through the layout stage and fails at encoding, so its message repeats the parsed numbers
  // without padding.
  struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "Invalid date string: "},
      {"2004-3-5", "Invalid date string: 2004-3-5"},
      {"20a4-03-05", "Invalid date string: 20a4-03-05"},
      {"2004-03-0x", "Invalid date string: 2004-03-0x"},
      {"1a2004-03-05", "Invalid date string: 1a2004-03-05"},
      {"2004-03-05T14:07", "Invalid time string: 14:07"},
      {"2004-03-05T", "Invalid time string: "},
      {"2004-03-05T14:0a:09", "Invalid time string: 14:0a:09"},
      {"2004-03-05T14:07:09.", "Invalid time string: 14:07:09."},
      {"2004-03-05T14:07:09.Z", "Invalid time string: 14:07:09.Z"},
      {"2004-03-05T14:07:09+05", "Invalid time string: 14:07:09+05"},
      {"2004-03-05T14:07:09.12+05", "Invalid time string: 14:07:09.12+05"},
      {"2004-03-05T14:07:09+0a:00", "Hour Offset portion of time invalid"},
      {"2004-03-05T14:07:09+05:x0", "Hour Offset portion of time invalid"},
      {"2004-03-05T14:07:09+05:60", "Invalid minute: 60"},
      {"2004-02-30T00:00:00", "''2004/2/30 0:0:0.0'' is not a valid date and time"},
      {"2004-13-01", "''2004/13/1 0:0:0.0'' is not a valid date and time"},
      {"0000-01-01", "''0/1/1 0:0:0.0'' is not a valid date and time"},
      {"2004-03-05T24:00:00", "''2004/3/5 24:0:0.0'' is not a valid date and time"},
      {"2004-03-05T23:60:59", "''2004/3/5 23:60:59.0'' is not a valid date and time"},
      {"12004-03-05", "''12004/3/5 0:0:0.0'' is not a valid date and time"},
      {"-2004-03-05", "''-2004/3/5 0:0:0.0'' is not a valid date and time"},
      {"2004-03-05T00:00:00+24:00", "Invalid argument to time encode"},
      {"2004-03-05T00:00:00-99:59", "Invalid argument to time encode"},
  };
  for (auto& c : cases) {
    try {
      ParseXsdDateTime(c.text);
      ADD_FAILURE() << "parsed: " << c.text;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message) << c.text;
    }
  }
  // Just under a day of shift is allowed.
  EXPECT_EQ(Show(ParseXsdDateTime("2004-03-05T00:00:00-23:59")), Show(At(2004, 3, 5, 23, 59)));
}

TEST(DateTimeText, RoundTripInEveryZone) {
  NORVO_SKIP_WITHOUT_TZ();
  for (const char* tz : {kZoneMinus3, kZoneUtc, kZonePlus530}) {
    ZoneScope zone(tz);
    // A whole second is used because parsing drops the fraction. At -03:00 this moment is already
    // 1 March in UTC, so the trip crosses a month end from a leap day and back.
    TDateTime v = At(2024, 2, 29, 23, 59, 58);
    EXPECT_EQ(Show(ParseXsdDateTime(FormatXsdDateTime(v))), Show(v)) << tz;
  }
}

}  // namespace
}  // namespace norvo
