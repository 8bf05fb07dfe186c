/*
 * Runs readMaxSampleBytes over texts at and just past both ends of the range, and over spellings
 * that strtoull would accept in part or whole.
 */
#include "agf/sample_bound.h"

#include <gtest/gtest.h>

namespace agf {
namespace {

TEST(SampleBound, TheSettingIsAWholeNumberOfBytesWithinItsRange) {
  // 0 can mark a refusal because it is itself out of range. 18446744073709551617 is 2^64 + 1,
  // which would pass as 1 if it wrapped.
  const struct {
    const char* text;
    size_t bound;  // 0: refused
  } cases[] = {
      {"1", 1},
      {"192", 192},
      {"1073741824", kLargestMaxSampleBytes},
      {"0", 0},
      {"1073741825", 0},
      {"18446744073709551617", 0},
      {"", 0},
      {"12abc", 0},
      {" 12", 0},
      {"12 ", 0},
      {"-5", 0},
      {"+5", 0},
      {"0x10", 0},
      {"1e6", 0},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto bound = readMaxSampleBytes(c.text, error);
    if (c.bound == 0) {
      EXPECT_FALSE(bound) << "'" << c.text << "'";
      EXPECT_NE(error.find("AGF_MAX_SAMPLE_BYTES='" + std::string(c.text) + "'"), std::string::npos) << error;
    } else {
      ASSERT_TRUE(bound) << "'" << c.text << "': " << error;
      EXPECT_EQ(*bound, c.bound) << c.text;
    }
  }
}

}  // namespace
}  // namespace agf
