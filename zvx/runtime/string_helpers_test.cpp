/*
 * Pins down the string helpers with small tables and single calls: a case-blind compare, a bounded
 * copy, a right trim and a strict integer read. The checks cover what each helper returns as well
 * as what it leaves in the caller's buffer or variable.
 */
#include "zvx/runtime/string_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zvx {
namespace {

TEST(ZVXstricmp, PrefixesCompareEqual) {
  const struct {
    const char* a;
    const char* b;
    // The compare stops where either text ends, so "Y" equals "YES"; otherwise the result is the
    // difference of the first unlike characters, here 78 - 89 = -11.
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
    // No readable case yields 99, so finding it afterwards shows that a failed read left the
    // variable alone.
    int32_t value = 99;
    EXPECT_EQ(ZVXReadInteger(c.text, value), c.read) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
  int32_t value = 99;
  EXPECT_FALSE(ZVXReadInteger(nullptr, value));
}

}  // namespace
}  // namespace zvx
