/*
 * Checks the clock both unscaled, in the test's own process, and at a hundredth of real time, in a
 * child process whose exit status carries the result.
 */
#include "clock/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

// The scale is read once per process, so scaled behaviour is checked in a child
// process that starts with AGF_TIME_SCALE set.
int sleepSixtySecondsScaled() {
  // Has to come before the first use of the clock, which keeps the scale it finds.
  setenv("AGF_TIME_SCALE", "0.01", 1);
  auto start = std::chrono::steady_clock::now();
  BSS1_TIME before{};
  BSS1_TIME after{};
  BSS1_GetTime(&before);
  BSS1_Sleep(60);
  BSS1_GetTime(&after);
  bool quick = std::chrono::steady_clock::now() - start < std::chrono::seconds(3);
  // Sixty clock seconds take 0.6 s of real time; 59 leaves a second of slack.
  bool clockMoved = after.seconds - before.seconds >= 59;
  return quick && clockMoved ? 0 : 1;
}

TEST(ClockDeathTest, SixtySecondSleepUnderScaleReturnsQuickly) {
  // This style starts the test binary anew for the child, so no scale cached by the parent is
  // carried over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(sleepSixtySecondsScaled()), testing::ExitedWithCode(0), "");
}

TEST(Clock, RealTimeWhenUnscaled) {
  if (agf::timeScale() != 1.0) GTEST_SKIP() << "AGF_TIME_SCALE is set";
  BSS1_TIME now{};
  BSS1_GetTime(&now);
  EXPECT_NEAR(static_cast<double>(now.seconds), static_cast<double>(time(nullptr)), 2.0);
  EXPECT_GE(now.nanoseconds, 0);
  EXPECT_LT(now.nanoseconds, 1000000000);
  EXPECT_EQ(agf::realDuration(std::chrono::seconds(5)), std::chrono::seconds(5));
  EXPECT_EQ(agf::realDuration(std::chrono::seconds(-5)).count(), 0);
}

}  // namespace
