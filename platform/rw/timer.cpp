/*
 * Sums finished stretches in real time, adds a running one when read, and applies the scale last.
 */
#include "rw/timer.h"

#include "clock/clock.h"

void RWTimer::start() {
  // A second start must not move startedAt_, or the time since the first would be lost.
  if (running_) return;
  running_ = true;
  startedAt_ = std::chrono::steady_clock::now();
}

void RWTimer::stop() {
  if (!running_) return;
  accumulated_ += std::chrono::steady_clock::now() - startedAt_;
  running_ = false;
}

void RWTimer::reset() {
  running_ = false;
  accumulated_ = std::chrono::steady_clock::duration(0);
}

double RWTimer::elapsedTime() const {
  auto total = accumulated_;
  if (running_) total += std::chrono::steady_clock::now() - startedAt_;
  // Real seconds are worth 1/scale seconds on the platform clock.
  return std::chrono::duration<double>(total).count() / agf::timeScale();
}
