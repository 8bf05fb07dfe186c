// RWTimer: a stopwatch on the monotonic clock, scaled like the platform clock
// (AGF_TIME_SCALE), so that timed slices shrink with the rest of a test.
#pragma once

#include <chrono>

class RWTimer {
 public:
  RWTimer() = default;

  void start();  // starts or resumes
  void stop();   // pauses; the elapsed time is kept
  void reset();  // stops and sets the elapsed time to 0
  // Seconds counted so far, including the running stretch.
  double elapsedTime() const;

 private:
  bool running_ = false;
  std::chrono::steady_clock::time_point startedAt_;
  std::chrono::steady_clock::duration accumulated_{0};
};
