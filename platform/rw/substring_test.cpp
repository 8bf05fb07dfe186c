/*
 * Tests the null substring, stretches inside a text and stretches that reach outside it.
 */
#include "rw/substring.h"

#include <gtest/gtest.h>

namespace {

TEST(RWCSubString, NullSubstringHasNoStartAndConvertsToEmpty) {
  RWCSubString null;
  EXPECT_TRUE(null.isNull());
  EXPECT_EQ(null.start(), RW_NPOS);
  EXPECT_EQ(null.length(), 0u);
  EXPECT_EQ(RWCString(null), "");
  EXPECT_TRUE(null == "");
}

TEST(RWCSubString, StretchGivesStartLengthAndCopy) {
  RWCString text("  ab  c");
  // The last case starts right at the end of the seven characters, which is allowed for a length
  // of 0.
  struct Case { size_t start, length; const char* expected; } cases[] = {
      {2, 2, "ab"}, {6, 1, "c"}, {0, 7, "  ab  c"}, {7, 0, ""}};
  for (const Case& c : cases) {
    RWCSubString sub(text, c.start, c.length);
    EXPECT_FALSE(sub.isNull()) << c.expected;
    EXPECT_EQ(sub.start(), c.start) << c.expected;
    EXPECT_EQ(sub.length(), c.length) << c.expected;
    EXPECT_EQ(RWCString(sub), c.expected);
    EXPECT_TRUE(sub == c.expected) << c.expected;
  }
}

TEST(RWCSubString, StretchOutsideTextIsBoundsError) {
  RWCString text("abc");
  // Start 2 leaves one character of the two asked for; start 4 is past the end even for length 0.
  EXPECT_THROW(RWCSubString(text, 2, 2), RWBoundsErr);
  EXPECT_THROW(RWCSubString(text, 4, 0), RWBoundsErr);
}

}  // namespace
