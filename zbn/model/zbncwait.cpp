#include "zbn/model/zbncwait.h"

#include <algorithm>
#include <chrono>

#include "clock/clock.h"
#include "zbn/model/zbncmutx.h"

namespace zbn {

namespace {

// Longer than a message's wait, so that each slice waits for the lock file
// as a command's wait does; a stop ends the wait within one.
constexpr double kSliceSeconds = kLockWaitSeconds + 1.0;

// A plain pointer: nothing to destroy when the thread or the process ends.
thread_local const std::atomic<int>* tAbandon = nullptr;

}  // namespace

ZBN_Abandonable_Waits::ZBN_Abandonable_Waits(const std::atomic<int>* abandon) : saved_(tAbandon) {
  tAbandon = abandon;
}

ZBN_Abandonable_Waits::~ZBN_Abandonable_Waits() { tAbandon = saved_; }

int ZBN_GetLock(ZBN_Name_Mutex* mutex, double waitSeconds) {
  const std::atomic<int>* abandon = tAbandon;
  if (abandon == nullptr || waitSeconds <= kSliceSeconds) {
    if (abandon != nullptr && abandon->load() != 0) return 0;
    return mutex->get(waitSeconds);
  }
  const auto deadline = agf::deadlineAfterSeconds(waitSeconds);
  for (;;) {
    if (abandon->load() != 0) return 0;
    const double left =
        std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count() / agf::timeScale();
    if (left <= 0) return 0;
    if (mutex->get(std::min(left, kSliceSeconds))) return 1;
  }
}

}  // namespace zbn
