/*
 * Checks readCalendar, which takes a text apart by a layout string and fills a CalendarFields. A
 * table of accepted and refused texts comes first, and a refused text has to leave the hour as it
 * was. One full stamp is then followed field by field. A second table starts with -1 in every
 * field and compares all seven after the read, so that a field the layout does not name shows up
 * if it is written.
 */
#include "clock/calendar_read.h"

#include <gtest/gtest.h>

namespace agf {
namespace {

TEST(ReadCalendar, WholeByTheLayoutAndInRange) {
  // The layouts show the rules: 'yyy' counts years from 1900, '?' stands for a separator of any
  // kind ('/' here), and '-' or '.' must match exactly. Years before 1900 are refused. The day is
  // held against its month, so 29 February passes in 2000, 2008, 2012 and 2400 but not in 1900,
  // 2011 or 2100.
  struct Case {
    const char* text;
    const char* layout;
    bool read;
  } cases[] = {
      {"20110305", "YYYYMMDD", true},    {"20120229", "YYYYMMDD", true},    {"20110229", "YYYYMMDD", false},
      {"20000229", "YYYYMMDD", true},    {"19000229", "YYYYMMDD", false},   {"20111301", "YYYYMMDD", false},
      {"20110001", "YYYYMMDD", false},   {"20110431", "YYYYMMDD", false},   {"20110300", "YYYYMMDD", false},
      {"18991231", "YYYYMMDD", false},   {"2011030", "YYYYMMDD", false},    {"201103051", "YYYYMMDD", false},
      {"2011-305", "YYYYMMDD", false},   {"235959", "hhmmss", true},        {"240000", "hhmmss", false},
      {"236000", "hhmmss", false},       {"235960", "hhmmss", false},       {" 35959", "hhmmss", false},
      {"2011-03-05 14:25:36", "YYYY-MM-DD hh:mm:ss", true},
      {"2011-03-05T14:25:36", "YYYY-MM-DD hh:mm:ss", false},
      {"2011-03-05 14:25:36junk", "YYYY-MM-DD hh:mm:ss", false},
      {"1110305142536123", "yyyMMDDhhmmssfff", true},
      {"2009/01/08", "YYYY?MM?DD", true}, {"2009/01/0x", "YYYY?MM?DD", false}, {"2009/01/08x", "YYYY?MM?DD", false},
      {"+009-01-08", "YYYY-MM-DD", false}, {"20a9-01-08", "YYYY-MM-DD", false}, {"10.00.0-", "hh.mm.ss", false},
      {"2009/01/08", "YYYY-MM-DD", false}, {"2009-01-08x", "YYYY-MM-DD", false}, {"2009-01-0", "YYYY-MM-DD", false},
      {" 009-01-08", "YYYY-MM-DD", false}, {"1899-12-31", "YYYY-MM-DD", false}, {"2009-00-08", "YYYY-MM-DD", false},
      {"2009-13-08", "YYYY-MM-DD", false}, {"2009-01-00", "YYYY-MM-DD", false}, {"2009-04-31", "YYYY-MM-DD", false},
      {"24.00.00", "hh.mm.ss", false},   {"10.60.00", "hh.mm.ss", false},   {"10.00.60", "hh.mm.ss", false},
      {"", "hhmmss", false},             {"", "YYYY-MM-DD", false},         {nullptr, "hhmmss", false},
      // Fractions of every length but the layout's, blanks, signs and wide
      // digits inside a field, a blank after the text, leap days by century.
      {"23595999", "hhmmssff", true},    {"2359599", "hhmmssff", false},    {"235959999", "hhmmssff", false},
      {"235959 9", "hhmmssff", false},   {"235959-9", "hhmmssff", false},   {"+2359599", "hhmmssff", false},
      {"1110305142536", "yyyMMDDhhmmssfff", false}, {"11103051425361234", "yyyMMDDhhmmssfff", false},
      {"2011-03-05 14:25:36 ", "YYYY-MM-DD hh:mm:ss", false}, {"2011-03-05  4:25:36", "YYYY-MM-DD hh:mm:ss", false},
      {"2011\xef\xbc\x90" "5", "YYYYMMDD", false}, {"21000229", "YYYYMMDD", false}, {"24000229", "YYYYMMDD", true},
      {"00000101", "YYYYMMDD", false},   {"99991231", "YYYYMMDD", true},    {"0001231", "yyyMMDD", true},
  };
  for (const Case& c : cases) {
    CalendarFields fields;
    // A mark for the refused cases: none of their texts has 07 in the hour, so an hour stored
    // before the refusal would change it.
    fields.hour = 7;
    EXPECT_EQ(readCalendar(c.text, c.layout, &fields), c.read) << (c.text ? c.text : "(null)") << " as " << c.layout;
    if (!c.read) {
      EXPECT_EQ(fields.hour, 7) << "unchanged: " << (c.text ? c.text : "(null)");
    }
  }
  CalendarFields fields;
  // The text splits as 111 03 05 14 25 36 123, and the year is 1900 + 111 = 2011.
  ASSERT_TRUE(readCalendar("1110305142536123", "yyyMMDDhhmmssfff", &fields));
  EXPECT_EQ(fields.year, 2011);
  EXPECT_EQ(fields.month, 3);
  EXPECT_EQ(fields.day, 5);
  EXPECT_EQ(fields.hour, 14);
  EXPECT_EQ(fields.minute, 25);
  EXPECT_EQ(fields.second, 36);
  EXPECT_EQ(fields.fraction, 123);
  // A null layout or a null target is refused with false, as a null text is in the table.
  EXPECT_FALSE(readCalendar("2011", nullptr, &fields));
  EXPECT_FALSE(readCalendar("2011", "YYYY", nullptr));
}

// A layout names only some fields: the others keep what they held, so that a
// date and a time read one after the other fill one set of fields.
TEST(ReadCalendar, TakesOnlyTheFieldsTheLayoutNames) {
  // The expected fields stand in the order year, month, day, hour, minute, second, fraction. The
  // fraction is the plain number of its digits, 99 for 'ff', not scaled to a fixed unit. A day
  // without a month, as in the last case, is accepted up to at least 29.
  const struct {
    const char* text;
    const char* layout;
    CalendarFields fields;
  } cases[] = {
      {"2009-01-08", "YYYY-MM-DD", {2009, 1, 8, -1, -1, -1, -1}},
      {"2009/01/08", "YYYY?MM?DD", {2009, 1, 8, -1, -1, -1, -1}},
      {"20080229", "YYYYMMDD", {2008, 2, 29, -1, -1, -1, -1}},
      {"10.15.30", "hh.mm.ss", {-1, -1, -1, 10, 15, 30, -1}},
      {"23595999", "hhmmssff", {-1, -1, -1, 23, 59, 59, 99}},
      {"29", "DD", {-1, -1, 29, -1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    // No read can yield -1, since a sign inside a field is refused; a -1 afterwards means the
    // field was left alone.
    CalendarFields fields{-1, -1, -1, -1, -1, -1, -1};
    ASSERT_TRUE(readCalendar(c.text, c.layout, &fields)) << c.text << " as " << c.layout;
    EXPECT_EQ(fields.year, c.fields.year) << c.text;
    EXPECT_EQ(fields.month, c.fields.month) << c.text;
    EXPECT_EQ(fields.day, c.fields.day) << c.text;
    EXPECT_EQ(fields.hour, c.fields.hour) << c.text;
    EXPECT_EQ(fields.minute, c.fields.minute) << c.text;
    EXPECT_EQ(fields.second, c.fields.second) << c.text;
    EXPECT_EQ(fields.fraction, c.fields.fraction) << c.text;
  }
}

}  // namespace
}  // namespace agf
