// Test support for the configuration agent's runtime: an environment whose
// settings a test chooses and that records the quiesce requests, a region
// runner that reports the exception its handler saw, and a watchdog.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "zgt/framework/environment.h"
#include "zgt/framework/protected_region.h"

namespace zgt::testing {

class TestEnvironment : public CMConfigEnvironment {
 public:
  explicit TestEnvironment(int internalTraceMask = 0, int internalTraceSize = 500);

  int startQuiesce(CMReturnCode& code) override;
  // Full codes passed to startQuiesce, in order.
  std::vector<unsigned> quiesceCodes() const;

  using CMConfigEnvironment::setErrorRecovery;

 private:
  mutable std::mutex mutex_;
  std::vector<unsigned> quiesceCodes_;
};

// What a region's handler passed on: ended is true when the body ended normally.
struct RegionOutcome {
  bool ended = true;
  unsigned code = 0;
  int recoverable = 0;
  int displayed = 0;
  unsigned long fault = 0;
};

RegionOutcome runInRegion(const std::function<void()>& body, CMRegionKind kind = CMRegionAbsorbing,
                          const char* function = "TestRegion");

// Runs fn on a thread of its own; when it has not returned after the given
// real seconds, the test program reports the hang and aborts instead of
// waiting for ever.
void runWithWatchdog(const char* what, double seconds, const std::function<void()>& fn);

// Yields until pred holds (the watchdog of the enclosing test bounds it).
void waitUntil(const std::function<bool()>& pred);

}  // namespace zgt::testing
