// The bound of every wait in a benchmark for something another thread or
// process must do (a reply, a row, a message through a flow): when it does not
// come, the benchmark ends with an error instead of hanging until the test
// run's time-out, and says what it waited for.
//
// A wait for a set-up (a writer that fills an area, a control program, a
// link that starts, a first sample) takes the bound times the machine's load:
// the set-up's work takes longer on a busy machine, and a set-up cut short
// measures nothing.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace bench {

// Real time: ample for a loaded machine under the sanitizers, well below the
// smoke test's time-out (600 s), so that a lost wake-up shows as an error.
inline constexpr std::chrono::seconds kWaitBound{120};

// The most a set-up wait grows by: four bounds stay within the smoke test's time-out.
inline constexpr double kMostLoadFactor = 4;

// The factor for a load average over that many processors: the load per
// processor, at least 1 (an idle machine, or no reading) and at most kMostLoadFactor.
inline double loadFactor(double load, long processors) {
  if (!(load > 0) || processors < 1) return 1;
  return std::clamp(load / static_cast<double>(processors), 1.0, kMostLoadFactor);
}

// The bound of a set-up wait: base times the factor of the load average of
// the last minute, read now.
inline std::chrono::milliseconds setUpBound(std::chrono::milliseconds base = kWaitBound) {
  double load = 0;
  const double factor = getloadavg(&load, 1) == 1 ? loadFactor(load, sysconf(_SC_NPROCESSORS_ONLN)) : 1;
  return std::chrono::milliseconds(static_cast<long long>(static_cast<double>(base.count()) * factor));
}

// Polls the condition until it holds (true) or the bound has passed (false).
// A zero pause yields between polls (for waits that are timed themselves).
template <class Condition>
bool waitUntil(Condition condition, std::chrono::microseconds pause = std::chrono::milliseconds(1),
               std::chrono::steady_clock::duration bound = kWaitBound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (pause.count() == 0) std::this_thread::yield();
    else std::this_thread::sleep_for(pause);
  }
  return true;
}

}  // namespace bench
