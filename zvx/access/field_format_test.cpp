/*
 * Checks the exact characters that the field formatters write for text, lists, row limits, time
 * stamps, intervals and rates. Tables of cases run through one function each, with the case's name
 * or input as the failure message. Buffers are often filled with '#' first, so that a byte written
 * past the field shows up. Expected local times rest on the fixed zone, which must be set before a
 * test runs.
 */
#include "zvx/access/field_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "clock/clock.h"
#include "rw/rwtime.h"

namespace zvx {
namespace {

// A fixed zone two hours east of UTC without daylight saving, set before any
// thread exists, so that local-time results do not depend on the host.
const bool kFixedZone = [] {
  // In a TZ value the offset is what must be added to local time to reach UTC, so -2 means two
  // hours ahead: 10:15:30 UTC is 12:15:30 here.
  setenv("TZ", "XST-2", 1);
  tzset();
  return true;
}();

// The explicit width lets a comparison include NULs and read fields that have no terminator.
std::string field(const char* data, size_t width) { return std::string(data, width); }

// The field takes at most n and at most width characters of the source, and blanks fill the rest
// up to width: n 2 in a field of 6 turns ABCDEF into AB and four blanks.
TEST(FillString, CopiesUpToTheShorterLimitAndPadsWithBlanks) {
  struct Case {
    const char* name;
    const char* src;
    int width, n;
    std::string expected;
  } cases[] = {
      {"n beyond the source", "ABC", 6, 10, "ABC   "},
      {"n cuts", "ABCDEF", 6, 2, "AB    "},
      {"width cuts", "ABCDEFGH", 4, 10, "ABCD"},
      {"null source", nullptr, 3, 3, "   "},
      {"width 0", "ABC", 0, 3, ""},
  };
  for (const Case& c : cases) {
    char out[16];
    std::memset(out, '#', sizeof out);
    FillString(out, c.src, c.width, c.n);
    EXPECT_EQ(field(out, c.expected.size()), c.expected) << c.name;
    EXPECT_EQ(out[c.width], '#') << c.name << ": nothing written past width";
  }
}

TEST(FillStringList, JoinsElementsWithoutTheirTrailingBlanks) {
  char out[32];
  std::memset(out, '#', sizeof out);
  FillStringList(out, "A   B   ", 20, 4, 2);
  EXPECT_STREQ(out, "A,B");

  std::memset(out, '#', sizeof out);
  FillStringList(out, "A       B   ", 20, 4, 3);
  EXPECT_STREQ(out, "A,,B") << "a blank element leaves an empty place";

  std::memset(out, '#', sizeof out);
  // A single element keeps its trailing blank, unlike the joined ones above, and the NUL follows
  // at index 4.
  FillStringList(out, "ONE ", 10, 4, 1);
  EXPECT_EQ(field(out, 5), std::string("ONE  ", 4) + '\0') << "one element: padded, NUL at width";
}

TEST(FillStringList, ThreeFullNamesIntoOneHundredCharacters) {
  const std::string a(48, 'A'), b(48, 'B'), c(48, 'C');
  const std::string names = a + b + c;
  char out[101];
  out[100] = '#';
  // 48 + 1 + 48 + 1 makes 98, so two characters of the third name still fit. A list that fills the
  // field gets no terminator, which the '#' at index 100 shows.
  FillStringList(out, names.data(), 100, 48, 3);
  EXPECT_EQ(field(out, 100), a + "," + b + ",CC");
  EXPECT_EQ(out[100], '#');
}

// FIRST is searched for before LAST whatever their order in the text, so LAST;ROWS;4 FIRST;ROWS;9
// sets only first, to 9. The number ends at the first character that is no digit: 0x10 reads as 0,
// and 0 or less becomes 200.
TEST(SetFirstnLastn, ReadsTheNumberRightAfterTheKey) {
  struct Case {
    const char* request;
    int first, last;
  } cases[] = {
      {"FIRST;ROWS;15", 15, -1},
      {"LAST;ROWS;7", -1, 7},
      // The key anywhere in the value; FIRST is looked at first.
      {"XFIRST;ROWS;3", 3, -1},
      {"LAST;ROWS;4 FIRST;ROWS;9", 9, -1},
      {"FIRST;ROWS;3;LAST;ROWS;4", 3, -1},
      {"SOME;LAST;ROWS;6", -1, 6},
      // No key: nothing changes.
      {"nothing", -1, -1},
      {"", -1, -1},
      {"FIRST;ROW;5", -1, -1},
      // The decimal number right after the key: digits after it end the number.
      {"FIRST;ROWS;3abc", 3, -1},
      {"FIRST;ROWS;0x10", 200, -1},
      {"FIRST;ROWS; 3", 3, -1},
      {"LAST;ROWS;+8", -1, 8},
      // Missing, unreadable, zero or negative: 200.
      {"FIRST;ROWS;0", 200, -1},
      {"FIRST;ROWS;-4", 200, -1},
      {"FIRST;ROWS;", 200, -1},
      {"LAST;ROWS;x", -1, 200},
      {"LAST;ROWS;-3", -1, 200},
      {"LAST;ROWS;0", -1, 200},
      // Held at the ceiling of rows a sample keeps, however large.
      {"LAST;ROWS;100000", -1, 100000},
      {"LAST;ROWS;2147483647", -1, 100000},
      {"FIRST;ROWS;99999999999999999999999", 100000, -1},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows which of the two was left alone, since no expected number is
    // negative.
    int first = -1, last = -1;
    SetFirstnLastn(c.request, &first, &last);
    EXPECT_EQ(first, c.first) << c.request;
    EXPECT_EQ(last, c.last) << c.request;
  }
  int first = -1, last = -1;
  SetFirstnLastn(nullptr, &first, &last);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(last, -1);
}

// A stamp is a century digit (0 for 1999, 1 for 2009), two digits each for year, month, day, hour,
// minute and second, then 000. Kind 0 copies the given time as it stands; kind 1 takes it as UTC
// and converts, so 23:00 on 19991231 becomes 01:00 on the first day of 2000.
TEST(ZVX_FormatDateTime, BuildsTimeStampsOfBothKinds) {
  struct Case {
    const char* name;
    int kind;
    const char* date;
    const char* time;
    const char* expected;
  } cases[] = {
      {"kind 0, 1999", 0, "1999-12-31", "23.59.59", "0991231235959000"},
      {"kind 0, 2009", 0, "2009-01-08", "10.00.00", "1090108100000000"},
      {"kind 0, any separators", 0, "2009/01/08", "10:15:30", "1090108101530000"},
      // Kind 0 copies positions without validation; past the end of a short value the "0" stays.
      {"kind 0, a short time", 0, "2009-01-08", "10", "1090108100000000"},
      {"kind 0, no time", 0, "2009-01-08", "", "1090108000000000"},
      {"kind 0, a letter in the year", 0, "20a9-01-08", "10.00.00", "1a90108100000000"},
      {"kind 0, month 13", 0, "2009-13-08", "10.00.00", "1091308100000000"},
      {"kind 0, a day the month lacks", 0, "2009-02-29", "10.00.00", "1090229100000000"},
      {"kind 0, hour 24", 0, "2009-01-08", "24.00.00", "1090108240000000"},
      {"kind 0, a sign", 0, "2009-01-08", "+1.00.00", "1090108+10000000"},
      {"kind 0, fixed-width fields followed by the next", 0, "2009-01-08  10.15.30", "10.15.30ABC",
       "1090108101530000"},
      {"kind 0, a cut date", 0, "2009-01-8", "10.00.00", "1090180100000000"},
      {"kind 0, a blank time", 0, "2009-01-08", "        ", "1090108      000"},
      {"kind 0, a year after 2099", 0, "2100-01-08", "10.00.00", "1000108100000000"},
      // Kind 1 reads the digits by position; the calendar carries what is out of range.
      {"kind 1, month 13", 1, "20091308", "101530", "1100108121530000"},
      {"kind 1, second 60", 1, "20090108", "101560", "1090108121600000"},
      {"kind 1, text after the time", 1, "20090108", "101530x", "1090108121530000"},
      {"kind 1, text after the date", 1, "20090108x", "101530", "1090108121530000"},
      {"kind 1, UTC to local", 1, "20090108", "101530", "1090108121530000"},
      {"kind 1, across midnight", 1, "19991231", "23000099", "1000101010000000"},
      {"kind 1, short date", 1, "2009018", "101530", "0000000000000000"},
      {"kind 1, not digits", 1, "2009O108", "101530", "0000000000000000"},
      {"empty date", 0, "", "10.00.00", "0000000000000000"},
      {"blank date", 1, " 0090108", "101530", "0000000000000000"},
  };
  for (const Case& c : cases) {
    char out[17] = {};
    EXPECT_EQ(ZVX_FormatDateTime(out, c.kind, c.date, c.time, nullptr), out);
    EXPECT_STREQ(out, c.expected) << c.name;
  }
}

TEST(ZVX_FormatDateTime, OtherKindsLogMessage62) {
  // An unknown kind fills the field with the same zeros as an unusable date, and the message on
  // standard output names the rejected kind.
  for (int kind : {2, -1, 7}) {
    char out[17] = {};
    ::testing::internal::CaptureStdout();
    ZVX_FormatDateTime(out, kind, "2009-01-08", "10.00.00", nullptr);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_STREQ(out, "0000000000000000") << kind;
    EXPECT_NE(log.find("ZVXMI162E ZVX_FormatDateTime encountered unexpected value=" + std::to_string(kind)),
              std::string::npos)
        << log;
  }
}

// Hundredths are rounded to seconds, halves upward: 5950 is 59.5, so 60 seconds, shown as 001:00.
// From 1000 minutes on only minutes are shown, so 6000000 (60000 seconds) gives 001000, and the
// value stops at 999999.
TEST(ZVX_IntervalTime, RoundsToSecondsAndSwitchesToMinutes) {
  struct Case {
    long hundredths;
    const char* expected;
  } cases[] = {
      {12345, "002:03"},      {5950, "001:00"},       {149, "000:01"},      {150, "000:02"},
      {0, "000:00"},          {5949, "000:59"},       {599999, "100:00"},   {6000000, "001000"},
      {600000000L, "100000"}, {5999999999L, "999999"}, {6000000000L, "999999"},
  };
  for (const Case& c : cases) {
    char out[10];
    std::memset(out, '#', sizeof out);
    ZVX_IntervalTime(out, c.hundredths);
    EXPECT_STREQ(out, c.expected) << c.hundredths;
    // The text ends with a NUL at index 6, so the blank at index 7 belongs to the fill behind it.
    EXPECT_EQ(out[7], ' ') << c.hundredths << ": the 8 characters are blank-padded";
    EXPECT_EQ(out[9], '#') << c.hundredths;
  }
}

TEST(ZVX_SetQRetintex, TellsWhetherTheRetentionHasPassed) {
  char date[32], clock[32];
  // Two hours lie between the retentions of 1 and 3 hours used below. The stamp is written in
  // local time: read as UTC in the fixed zone it would mean the present moment, and the one-hour
  // case would fail.
  const time_t twoHoursAgo = agf::nowSeconds() - 7200;
  struct tm local {};
  localtime_r(&twoHoursAgo, &local);
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  std::snprintf(clock, sizeof clock, "%02d.%02d.%02d", local.tm_hour, local.tm_min, local.tm_sec);

  // 596523 hours are 2147482800 seconds, the last whole hour that fits in a signed 32-bit count;
  // 596524 hours are 2147486400 and answer 0 even for a date in 1950.
  struct Case {
    const char* name;
    long hours;
    const char* date;
    const char* time;
    int expected;
  } cases[] = {
      {"passed", 1, date, clock, 1},
      {"not yet", 3, date, clock, 0},
      {"no retention", 0, date, clock, 0},
      {"largest hours computes", 596523, "1950-01-01", "00.00.00", 1},
      {"hours beyond 32 bits", 596524, "1950-01-01", "00.00.00", 0},
      {"date does not parse", 1, "yesterday", clock, 0},
      {"time does not parse", 1, date, "10:00:00", 0},
      {"fixed-width fields followed by the next", 1, "1950-01-01  00.00.00", "00.00.00ABC", 1},
      // Read as "%d-%d-%d" and "%d.%d.%d": any three numbers.
      {"one-digit day", 1, "1950-01-1", "00.00.00", 1},
      {"one-digit second", 1, "1950-01-01", "00.00.0", 1},
      {"a sign in the date", 1, "+950-01-01", "00.00.00", 1},
      {"a blank in the time", 1, "1950-01-01", " 0.00.00", 1},
      {"month 13", 1, "1950-13-01", "00.00.00", 1},
      {"day 32", 1, "1950-01-32", "00.00.00", 1},
      {"minute 60", 1, "1950-01-01", "00.60.00", 1},
      {"junk in the year", 1, "19x0-01-01", "00.00.00", 0},
      {"two numbers", 1, "1950-01", "00.00.00", 0},
      {"no date", 1, nullptr, "00.00.00", 0},
      {"no time", 1, "1950-01-01", nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ZVX_SetQRetintex(c.hours, c.date, c.time), c.expected) << c.name;
}

TEST(Rates, ChannelAndCountRates) {
  // The expected values follow (second + third argument) * 10000 / (1024 * first), truncated. A
  // first argument of 0 gives 0 instead of a division.
  EXPECT_EQ(ZVX_SetChRate(100, 1024, 0), 100);
  EXPECT_EQ(ZVX_SetChRate(100, 512, 512), 100);
  EXPECT_EQ(ZVX_SetChRate(0, 1024, 0), 0);
  EXPECT_EQ(ZVX_SetChRate(300, 1000, 0), 32) << "32.55 truncated";
  EXPECT_EQ(ZVX_SetChRate(1, 2147483647L, 2147483647L), 2147483647) << "held in 32 bits";

  // The third argument is a number of decimal places: 7 * 100 / 300 is 2.33, so 23 with one place
  // and 2 with none. A negative number of places acts like none.
  EXPECT_EQ(ZVX_SetRate(300, 7, 1), 23);
  EXPECT_EQ(ZVX_SetRate(300, 7, 0), 2);
  EXPECT_EQ(ZVX_SetRate(300, 7, -4), 2);
  EXPECT_EQ(ZVX_SetRate(100, 5, 2), 500);
  EXPECT_EQ(ZVX_SetRate(0, 7, 1), 0);
  EXPECT_EQ(ZVX_SetRate(300, 0, 1), 0);
}

TEST(ZVX_CharDots, ReplacesWhatIsNotPrintable) {
  // The length is passed on its own because the input holds a NUL. '~' is the last printable ASCII
  // character; 0x7f right after it becomes a dot.
  const char src[] = {'A', '\0', 'b', '\n', '~', '\x7f'};
  char out[6];
  ZVX_CharDots(out, src, 6);
  EXPECT_EQ(field(out, 6), "A.b.~.");
}

TEST(VXTime, ReadsUTCAndWritesLocalTimeStamps) {
  RWTime when;
  unsigned int hundredths = 99;
  convertFromVXTime("20090108", "10153025", &when, &hundredths);
  EXPECT_EQ(hundredths, 25u);
  char stamp[17] = {};
  // The 25 hundredths are handed back separately, so the stamp still ends in 000.
  convertToCTTime(&when, stamp, 16);
  EXPECT_STREQ(stamp, "1090108121530000");

  // With one digit missing from the date the time becomes invalid, and the hundredths are cleared
  // rather than kept from the call before.
  convertFromVXTime("2009010", "10153025", &when, &hundredths);
  EXPECT_FALSE(when.isValid());
  EXPECT_EQ(hundredths, 0u);
  std::memset(stamp, '#', 16);
  convertToCTTime(&when, stamp, 16);
  EXPECT_EQ(field(stamp, 16), std::string(16, '#')) << "a zero time leaves the field";

  convertFromVXTime("20090108", "10153025", &when, nullptr);
  // Seven characters cut the stamp after the day; without a terminator the field has to be
  // compared by width.
  char shortStamp[8];
  convertToCTTime(&when, shortStamp, 7);
  EXPECT_EQ(field(shortStamp, 7), "1090108");
}

}  // namespace
}  // namespace zvx
