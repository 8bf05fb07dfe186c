// The one clock of the platform layer. Every sleep and timed wait of the agents
// and stand-ins goes through it, so that a test can run time faster by setting
// AGF_TIME_SCALE (a decimal factor: 0.01 makes a 60-second wait take 0.6 s).
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

// Seconds and nanoseconds since the epoch, on the (possibly scaled) clock.
struct BSS1_TIME {
  int64_t seconds;
  int32_t nanoseconds;
};

void BSS1_GetTime(BSS1_TIME* now);
// Pauses the calling thread for the given number of (scaled) seconds.
void BSS1_Sleep(int seconds);

namespace agf {

// The factor read from AGF_TIME_SCALE once per process; 1 when unset or invalid.
double timeScale();

// Now on the scaled clock. With a scale of 1 this is the system clock; otherwise
// time runs 1/scale times faster from the moment the process first asked.
std::chrono::system_clock::time_point now();
time_t nowSeconds();

// The real duration of a wait of the given clock duration.
std::chrono::nanoseconds realDuration(std::chrono::nanoseconds clockDuration);
inline std::chrono::nanoseconds realDurationSeconds(double seconds) {
  return realDuration(std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9)));
}

// A real deadline (for condition variables) that lies the given clock duration ahead.
std::chrono::steady_clock::time_point deadlineAfter(std::chrono::nanoseconds clockDuration);
inline std::chrono::steady_clock::time_point deadlineAfterSeconds(double seconds) {
  return deadlineAfter(std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9)));
}

// The deadline of a wait on another process's progress (its start, its answer,
// its end): the given clock duration, yet never sooner than kProcessWaitFloor real
// time, so that a fast test clock on a loaded machine does not give up on a
// process that is merely slow.
inline constexpr std::chrono::seconds kProcessWaitFloor{30};
std::chrono::steady_clock::time_point processDeadlineAfterSeconds(double seconds);

// The real milliseconds left until a deadline, as the bound of a poll or socket
// wait: 0 once it has passed, and at most what an int holds (a slow clock puts
// deadlines far ahead).
int realMillisecondsUntil(std::chrono::steady_clock::time_point deadline);

// Sleeps the given clock duration.
void sleepFor(std::chrono::nanoseconds clockDuration);

// The pause between two looks at another process's progress: the given clock
// duration, yet at least kPollPauseFloor real time, so that a fast test clock
// does not turn the poll into a busy loop that starves the process awaited.
inline constexpr std::chrono::milliseconds kPollPauseFloor{5};
void pollPause(std::chrono::nanoseconds clockDuration);

}  // namespace agf
