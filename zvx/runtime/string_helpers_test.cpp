#include "zvx/runtime/string_helpers.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zvx
