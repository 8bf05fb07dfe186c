/*
 * Gives runtime tests an environment that records quiesce codes, a region runner that turns a
 * caught exception into plain values, and helpers that wait for other threads. The codes are added
 * and copied out under one mutex, so a test may read them while other threads ask to quiesce.
 */
#include "zgt/framework/testing/test_environment.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace zgt::testing {

TestEnvironment::TestEnvironment(int internalTraceMask, int internalTraceSize) {
  setInternalTraceMask(internalTraceMask);
  setInternalTraceSize(internalTraceSize);
  setErrorRecovery(1);
}

int TestEnvironment::startQuiesce(CMReturnCode& code) {
  std::lock_guard lock(mutex_);
  quiesceCodes_.push_back(code);
  return 1;
}

std::vector<unsigned> TestEnvironment::quiesceCodes() const {
  std::lock_guard lock(mutex_);
  return quiesceCodes_;
}

RegionOutcome runInRegion(const std::function<void()>& body, CMRegionKind kind, const char* function) {
  RegionOutcome outcome;
  // The outcome starts as a normal end; only the handler changes it, so its other fields stay 0
  // when nothing is caught.
  CMProtectedRegion("ZGTTEST", function, kind, body, [&](const CMException& caught) {
    outcome.ended = false;
    outcome.code = caught;
    outcome.recoverable = caught.isRecoverable();
    outcome.displayed = caught.displayOK();
    outcome.fault = caught.getFault();
  });
  return outcome;
}

void runWithWatchdog(const char* what, double seconds, const std::function<void()>& fn) {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::thread worker([&] {
    fn();
    std::lock_guard lock(mutex);
    finished = true;
    done.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return finished; })) {
      std::fprintf(stderr, "watchdog: %s did not finish within %.0f seconds (deadlock?)\n", what, seconds);
      // A hung worker cannot be joined, and returning would destroy the locals it still refers to.
      std::abort();
    }
  }
  worker.join();
}

void waitUntil(const std::function<bool()>& pred) {
  while (!pred()) std::this_thread::yield();
}

}  // namespace zgt::testing
