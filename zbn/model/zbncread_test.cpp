/*
 * Runs both number readers over tables of texts, each row giving the expected result and the
 * expected number.
 */
#include "zbn/model/zbncread.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zbn {
namespace {

TEST(ReadDecimal, OnlyWholeDigitsWithinTheMaximum) {
  // In refused rows value is a filler: the check then expects the 42 set before the call.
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
    // No row expects 42, so a reader that writes before it fails is caught by the second check.
    uint64_t value = 42;
    EXPECT_EQ(ZBN_ReadDecimal(c.text, c.max, &value), c.read) << (c.text ? c.text : "(null)");
    EXPECT_EQ(value, c.read ? c.value : 42u) << (c.text ? c.text : "(null)");
  }
}

// The negative overflow row expects -INT64_MAX, not INT64_MIN, because the magnitude is held at
// its bound before the sign is applied. "- 5" fails because a digit must follow the sign directly,
// and "0x10" gives 0 because reading stops at the x.
TEST(ReadLeadingDecimal, TheNumberAtTheStartAsPercentDReadsIt) {
  struct Case {
    const char* text;
    bool read;
    int64_t value;
  } cases[] = {
      {"15", true, 15},
      {"15x", true, 15},
      {" 15", true, 15},
      {"\t\n15", true, 15},
      {"15 16", true, 15},
      {"-5", true, -5},
      {"+5", true, 5},
      {"0x10", true, 0},
      {"007", true, 7},
      {"9223372036854775807", true, INT64_MAX},
      {"9223372036854775808", true, INT64_MAX},
      {"99999999999999999999999", true, INT64_MAX},
      {"-99999999999999999999999", true, -INT64_MAX},
      {"x", false, 0},
      {"", false, 0},
      {"+", false, 0},
      {"- 5", false, 0},
      {" ", false, 0},
      {nullptr, false, 0},
  };
  for (const Case& c : cases) {
    int64_t value = 42;
    EXPECT_EQ(ZBN_ReadLeadingDecimal(c.text, &value), c.read) << (c.text ? c.text : "(null)");
    EXPECT_EQ(value, c.read ? c.value : 42) << (c.text ? c.text : "(null)");
  }
}

}  // namespace
}  // namespace zbn
