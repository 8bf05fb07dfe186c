#include "zvx/runtime/string_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zvx {
namespace {

TEST(ZVXstricmp, PrefixesCompareEqual) {
  const struct {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {{"yes", "YES", 0}, {"Y", "YES", 0}, {"", "ANY", 0}, {"NO", "YES", 'N' - 'Y'}, {"YES", "", 0}};
  for (const auto& c : cases) EXPECT_EQ(ZVXstricmp(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(ZVXSafeStrCpy, CopiesAtMostSizeMinusOne) {
  char buffer[8] = "xxxxxxx";
  EXPECT_STREQ(ZVXSafeStrCpy(buffer, "ABCDEF", 4), "ABC");
  EXPECT_STREQ(ZVXSafeStrCpy(buffer, "ABCDEF", 1), "");
  EXPECT_STREQ(ZVXSafeStrCpy(buffer, "AB", 8), "AB");
}

TEST(ZVXStrTrimRight, RemovesTrailingBlanksAndReturnsFormerLength) {
  char two[] = "AB  ";
  EXPECT_EQ(ZVXStrTrimRight(two, 99), 4);
  EXPECT_STREQ(two, "AB");
  char blanks[] = "   ";
  EXPECT_EQ(ZVXStrTrimRight(blanks, 0), 3);
  EXPECT_STREQ(blanks, "");
}

TEST(ZVXReadInteger, TakesOnlyAWholeDecimalWithin32Bits) {
  const struct {
    const char* text;
    bool read;
    int32_t value;
  } cases[] = {
      {"0", true, 0},           {"42", true, 42},           {"-5", true, -5},
      {"2147483647", true, 2147483647}, {"-2147483648", true, INT32_MIN}, {"007", true, 7},
      {"", false, 99},          {"-", false, 99},           {"3abc", false, 99},
      {" 3", false, 99},        {"3 ", false, 99},          {"+3", false, 99},
      {"0x10", false, 99},      {"2147483648", false, 99},  {"-2147483649", false, 99},
      {"99999999999999999999", false, 99}, {"1.5", false, 99}, {"1e3", false, 99},
  };
  for (const auto& c : cases) {
    int32_t value = 99;
    EXPECT_EQ(ZVXReadInteger(c.text, value), c.read) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
  int32_t value = 99;
  EXPECT_FALSE(ZVXReadInteger(nullptr, value));
}

// Dates and times read by their layout, whole and within their ranges.
TEST(ZVXReadCalendar, TakesOnlyTheDigitsTheLayoutHasWithinTheirRanges) {
  const struct {
    const char* text;
    const char* layout;
    bool read;
    ZVXCalendarFields fields;
  } cases[] = {
      {"2009-01-08", "YYYY-MM-DD", true, {2009, 1, 8, 0, 0, 0}},
      {"2009/01/08", "YYYY?MM?DD", true, {2009, 1, 8, 0, 0, 0}},
      {"20080229", "YYYYMMDD", true, {2008, 2, 29, 0, 0, 0}},
      {"20000229", "YYYYMMDD", true, {2000, 2, 29, 0, 0, 0}},
      {"10.15.30", "hh.mm.ss", true, {0, 0, 0, 10, 15, 30}},
      {"23595999", "hhmmss99", true, {0, 0, 0, 23, 59, 59}},
      {"2009/01/08", "YYYY-MM-DD", false, {}},
      {"2009-01-08x", "YYYY-MM-DD", false, {}},
      {"2009-01-0", "YYYY-MM-DD", false, {}},
      {"", "YYYY-MM-DD", false, {}},
      {"20a9-01-08", "YYYY-MM-DD", false, {}},
      {"+009-01-08", "YYYY-MM-DD", false, {}},
      {" 009-01-08", "YYYY-MM-DD", false, {}},
      {"1899-12-31", "YYYY-MM-DD", false, {}},
      {"2009-00-08", "YYYY-MM-DD", false, {}},
      {"2009-13-08", "YYYY-MM-DD", false, {}},
      {"2009-01-00", "YYYY-MM-DD", false, {}},
      {"2009-04-31", "YYYY-MM-DD", false, {}},
      {"19000229", "YYYYMMDD", false, {}},
      {"24.00.00", "hh.mm.ss", false, {}},
      {"10.60.00", "hh.mm.ss", false, {}},
      {"10.00.60", "hh.mm.ss", false, {}},
      {"10.00.0-", "hh.mm.ss", false, {}},
  };
  for (const auto& c : cases) {
    ZVXCalendarFields fields;
    fields.year = -1;
    EXPECT_EQ(ZVXReadCalendar(c.text, c.layout, fields), c.read) << '"' << c.text << "\" as " << c.layout;
    if (!c.read) {
      EXPECT_EQ(fields.year, -1) << c.text << ": fields unchanged";
      continue;
    }
    const bool hasDate = c.fields.year != 0;
    EXPECT_EQ(fields.year, hasDate ? c.fields.year : -1) << c.text;
    EXPECT_EQ(fields.month, c.fields.month) << c.text;
    EXPECT_EQ(fields.day, c.fields.day) << c.text;
    EXPECT_EQ(fields.hour, c.fields.hour) << c.text;
    EXPECT_EQ(fields.minute, c.fields.minute) << c.text;
    EXPECT_EQ(fields.second, c.fields.second) << c.text;
  }
  ZVXCalendarFields fields;
  EXPECT_FALSE(ZVXReadCalendar(nullptr, "YYYY", fields));
}

}  // namespace
}  // namespace zvx
