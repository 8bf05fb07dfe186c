/*
 * Runs the platform's time faster or slower by one factor read from the environment. The clock
 * divides real elapsed time by the factor, while sleeps and deadlines multiply the requested
 * duration by it, so the two must stay inverse to each other. Deadlines are points on the steady
 * clock, which a change of the system time does not move.
 */
#include "clock/clock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>

namespace agf {
namespace {

double readScale() {
  const char* text = std::getenv("AGF_TIME_SCALE");
  if (text == nullptr || *text == '\0') return 1.0;
  char* end = nullptr;
  double value = std::strtod(text, &end);
  // The whole text must be a number, so "0.01x" gives 1. Writing the test as !(value > 0.0) also
  // refuses NaN, and the upper bound refuses infinity.
  if (end == text || *end != '\0' || !(value > 0.0) || value > 1e6) return 1.0;
  return value;
}

// The same moment on both clocks: the system time is where scaled time starts, the steady time
// measures how far it has run.
struct Anchor {
  std::chrono::system_clock::time_point system = std::chrono::system_clock::now();
  std::chrono::steady_clock::time_point steady = std::chrono::steady_clock::now();
};

const Anchor& anchor() {
  static const Anchor a;
  return a;
}

}  // namespace

double timeScale() {
  // Read on the first call and then kept; a later change of the variable has no effect.
  static const double scale = readScale();
  return scale;
}

std::chrono::system_clock::time_point now() {
  if (timeScale() == 1.0) return std::chrono::system_clock::now();
  const Anchor& a = anchor();
  auto elapsed = std::chrono::steady_clock::now() - a.steady;
  // With a scale of 0.01, 0.6 s of real time gives 0.6 / 0.01 = 60 s on the clock.
  auto scaled = std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::duration<double, std::nano>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / timeScale()));
  return a.system + scaled;
}

time_t nowSeconds() { return std::chrono::system_clock::to_time_t(now()); }

std::chrono::nanoseconds realDuration(std::chrono::nanoseconds clockDuration) {
  if (clockDuration.count() <= 0) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(static_cast<int64_t>(clockDuration.count() * timeScale()));
}

std::chrono::steady_clock::time_point deadlineAfter(std::chrono::nanoseconds clockDuration) {
  return std::chrono::steady_clock::now() + realDuration(clockDuration);
}

std::chrono::steady_clock::time_point processDeadlineAfterSeconds(double seconds) {
  const auto scaled = deadlineAfterSeconds(seconds);
  // With a scale of 0.01 a 60-second wait shrinks to 0.6 s, and the floor of 30 s wins; unscaled,
  // the 60 s stand.
  const auto floor = std::chrono::steady_clock::now() + kProcessWaitFloor;
  return scaled > floor ? scaled : floor;
}

int realMillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // Clamped while still 64 bits wide, since the cast to int could not hold a far deadline. Less
  // than a millisecond left counts as 0.
  return static_cast<int>(std::clamp<int64_t>(left.count(), 0, std::numeric_limits<int>::max()));
}

void sleepFor(std::chrono::nanoseconds clockDuration) {
  std::this_thread::sleep_for(realDuration(clockDuration));
}

void pollPause(std::chrono::nanoseconds clockDuration) {
  std::this_thread::sleep_for(std::max<std::chrono::nanoseconds>(realDuration(clockDuration), kPollPauseFloor));
}

}  // namespace agf

void BSS1_GetTime(BSS1_TIME* now) {
  if (now == nullptr) return;
  auto since = agf::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  now->seconds = ns / 1000000000;
  now->nanoseconds = static_cast<int32_t>(ns % 1000000000);
}

void BSS1_Sleep(int seconds) {
  if (seconds > 0) agf::sleepFor(std::chrono::seconds(seconds));
}
