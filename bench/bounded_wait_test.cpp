// A set-up's bound grows with the machine's load, within its limits.
#include "bounded_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace bench {
namespace {

TEST(SetUpBound, GrowsWithTheLoadPerProcessorWithinItsLimits) {
  struct Case {
    const char* what;
    double load;
    // Signed, as sysconf returns it: -1 stands for a failed reading, which loadFactor answers with
    // 1 before it divides.
    long processors;
    // The quotient after clamping: 5.0 / 8 = 0.625 is raised to 1, 34.8 / 8 = 4.35 is cut to 4.
    double factor;
  } cases[] = {
      {"an idle machine", 0.0, 8, 1.0},
      {"a load below the processors", 5.0, 8, 1.0},
      {"a load of the processors", 8.0, 8, 1.0},
      {"twice the processors", 16.0, 8, 2.0},
      {"a load of 34.8 on 8 processors", 34.8, 8, kMostLoadFactor},
      {"far more than the most", 1000.0, 8, kMostLoadFactor},
      {"one processor", 3.0, 1, 3.0},
      {"no processors read", 3.0, -1, 1.0},
      {"no load read", -1.0, 8, 1.0},
      {"a load that is not a number", std::nan(""), 8, 1.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(loadFactor(c.load, c.processors), c.factor) << c.what;
}

// setUpBound reads the live load average, so the result differs between runs and only its range
// can be checked: 120,000 to 480,000 ms here.
TEST(SetUpBound, IsTheBaseAtLeastAndFourTimesItAtMost) {
  const std::chrono::milliseconds base(120000);
  const std::chrono::milliseconds bound = setUpBound(base);
  EXPECT_GE(bound, base);
  EXPECT_LE(bound, 4 * base);
}

}  // namespace
}  // namespace bench
