#include "zbn/model/zbncread.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zbn {
namespace {

TEST(ReadDecimal, OnlyWholeDigitsWithinTheMaximum) {
  struct Case {
    const char* text;
    uint64_t max;
    bool read;
    uint64_t value;
  } cases[] = {
      {"0", 10, true, 0},        {"10", 10, true, 10},          {"007", 10, true, 7},
      {"11", 10, false, 0},      {"7", 5, false, 0},            {"5", 5, true, 5},      {"", 10, false, 0},            {nullptr, 10, false, 0},
      {"12abc", 99, false, 0},   {" 5", 99, false, 0},          {"5 ", 99, false, 0},
      {"-5", 99, false, 0},      {"+5", 99, false, 0},          {"0x10", 99, false, 0},
      {"4294967295", UINT32_MAX, true, UINT32_MAX},             {"4294967296", UINT32_MAX, false, 0},
      {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},   {"18446744073709551616", UINT64_MAX, false, 0},
  };
  for (const Case& c : cases) {
    uint64_t value = 42;
    EXPECT_EQ(ZBN_ReadDecimal(c.text, c.max, &value), c.read) << (c.text ? c.text : "(null)");
    EXPECT_EQ(value, c.read ? c.value : 42u) << (c.text ? c.text : "(null)");
  }
}

TEST(ReadCalendar, WholeByTheLayoutAndInRange) {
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
      {"1110305142536123", "yyyMMDDhhmmssfff", true},
      {"", "hhmmss", false},             {nullptr, "hhmmss", false},
  };
  for (const Case& c : cases) {
    ZBN_Calendar fields;
    fields.hour = 7;
    EXPECT_EQ(ZBN_ReadCalendar(c.text, c.layout, &fields), c.read) << (c.text ? c.text : "(null)");
    if (!c.read) {
      EXPECT_EQ(fields.hour, 7) << "unchanged: " << (c.text ? c.text : "(null)");
    }
  }
  ZBN_Calendar fields;
  ASSERT_TRUE(ZBN_ReadCalendar("1110305142536123", "yyyMMDDhhmmssfff", &fields));
  EXPECT_EQ(fields.year, 2011);
  EXPECT_EQ(fields.month, 3);
  EXPECT_EQ(fields.day, 5);
  EXPECT_EQ(fields.hour, 14);
  EXPECT_EQ(fields.minute, 25);
  EXPECT_EQ(fields.second, 36);
  EXPECT_EQ(fields.fraction, 123);
}

}  // namespace
}  // namespace zbn
