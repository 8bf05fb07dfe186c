// The test programs run on a fast clock: a minute of the platform clock lasts
// 3 seconds. Set before anything reads the clock.
#include <cstdlib>

namespace {
const bool kFastClock = [] { return setenv("AGF_TIME_SCALE", "0.05", 1) == 0; }();
}  // namespace

namespace zbn::testing {
bool fastClockSet() { return kFastClock; }
}  // namespace zbn::testing
