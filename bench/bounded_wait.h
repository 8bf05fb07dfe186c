// The bound of every wait in a benchmark for something another thread or
// process must do (a reply, a row, a message through a flow): when it does not
// come, the benchmark ends with an error instead of hanging until the test
// run's time-out, and says what it waited for.
#pragma once

#include <chrono>
#include <thread>

namespace bench {

// Real time: ample for a loaded machine under the sanitizers, well below the
// smoke test's time-out (600 s), so that a lost wake-up shows as an error.
inline constexpr std::chrono::seconds kWaitBound{120};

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
