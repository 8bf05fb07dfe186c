/*
 * Builds an event on a pthread mutex and condition variable, with traces around the calls. Posting
 * sets a flag under the mutex and wakes one waiter or all of them, depending on the mode; waiters
 * loop on that flag and on a post counter, so a wake-up without a post does not release them.
 * Timed waits turn a platform clock deadline into a monotonic one first. When initialisation
 * fails, the status stays nonzero and the other operations return at once without touching the
 * pthread objects.
 */
#include "zbn/runtime/condition.h"

#include <cerrno>
#include <chrono>
#include <ctime>

#include "clock/clock.h"
#include "agf/ras1.h"

namespace zbn {

namespace {
RAS1_EPB kTrace = RAS1_POINT("zbnacond", "ZBN_Condition");

bool flowOn() { return (RAS1_Sync(&kTrace) & RAS1_FLOW) != 0; }

// Unlocks the condition's mutex also when a cancelled thread unwinds from a wait.
class Unlocker {
 public:
  // Takes over a mutex that the caller has already locked. Only the pointer to the format is kept,
  // so it must outlive the object, and it must hold exactly one %d for the return code.
  explicit Unlocker(pthread_mutex_t* mutex, const char* returnFormat)
      : mutex_(mutex), returnFormat_(returnFormat) {}
  ~Unlocker() {
    if (flowOn()) RAS1_Printf(&kTrace, __LINE__, "pthread_mutex_unlock() Call\n");
    const int rc = pthread_mutex_unlock(mutex_);
    if (flowOn()) RAS1_Printf(&kTrace, __LINE__, returnFormat_, rc);
  }
  Unlocker(const Unlocker&) = delete;
  Unlocker& operator=(const Unlocker&) = delete;

 private:
  pthread_mutex_t* mutex_;
  const char* returnFormat_;
};

void lock(pthread_mutex_t* mutex) {
  if (flowOn()) RAS1_Printf(&kTrace, __LINE__, "pthread_mutex_lock() Call\n");
  const int rc = pthread_mutex_lock(mutex);
  if (flowOn()) RAS1_Printf(&kTrace, __LINE__, "pthread_mutex_lock() Returns %d\n", rc);
}

// The real monotonic time at which the platform clock reaches the deadline.
timespec realDeadline(int64_t seconds, int nanoseconds) {
  const auto clockDeadline = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(seconds) +
                                                                      std::chrono::nanoseconds(nanoseconds)));
  // Negative when the deadline has already passed: 0 seconds and 500000000 nanoseconds, asked for
  // at 100.7, means 100.5, which is 0.2 seconds ago.
  const auto remaining = std::chrono::duration_cast<std::chrono::nanoseconds>(clockDeadline - agf::now());
  const auto real = std::chrono::duration_cast<std::chrono::nanoseconds>(
      agf::deadlineAfter(remaining).time_since_epoch());
  timespec result{};
  // Splits the count because tv_nsec must stay below one second: 5250000000 becomes 5 seconds and
  // 250000000 nanoseconds.
  result.tv_sec = static_cast<time_t>(real.count() / 1000000000);
  result.tv_nsec = static_cast<long>(real.count() % 1000000000);
  return result;
}

}  // namespace

ZBN_Condition::ZBN_Condition(Mode mode) : mode_(mode) {
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // Deadlines are taken on the monotonic clock that the platform clock scales.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  if (flowOn()) RAS1_Printf(&kTrace, __LINE__, "pthread_cond_init() Call\n");
  error_ = pthread_cond_init(&condition_, &attributes);
  pthread_condattr_destroy(&attributes);
  if (flowOn()) RAS1_Printf(&kTrace, __LINE__, "pthread_cond_init() Returns %d\n", error_);
  if (error_ != 0) {
    status_ = 301;
    return;
  }
  if (flowOn()) RAS1_Printf(&kTrace, __LINE__, "pthread_mutex_init() Call\n");
  error_ = pthread_mutex_init(&mutex_, nullptr);
  if (flowOn()) RAS1_Printf(&kTrace, __LINE__, "pthread_mutex_init() Returns %d\n", error_);
  if (error_ != 0) {
    status_ = 301;
    // The destructor skips an unusable object, so the condition variable that was already made has
    // to be released here.
    pthread_cond_destroy(&condition_);
  }
}

// No thread may still be waiting, since destroying a condition variable or mutex in use is
// undefined.
ZBN_Condition::~ZBN_Condition() {
  if (status_ != 0) return;
  pthread_cond_destroy(&condition_);
  pthread_mutex_destroy(&mutex_);
}

void ZBN_Condition::wait() {
  if (status_ != 0) return;
  lock(&mutex_);
  Unlocker unlocker(&mutex_, "pthread_mutex_unlock() Returns %d\n");
  // Taken under the mutex, so a post after this point changes the counter. A manual-reset waiter
  // thus sees that it was posted even if a reset has already cleared the flag.
  const uint32_t posts = posts_;
  while (eventSignalled_ == 0 && posts_ == posts) {
    if (flowOn()) RAS1_Printf(&kTrace, __LINE__, "pthread_cond_wait(),Call\n");
    const int rc = pthread_cond_wait(&condition_, &mutex_);
    if (flowOn()) RAS1_Printf(&kTrace, __LINE__, "pthread_cond_wait() Returns %d\n", rc);
  }
  // Cleared before the mutex is released, so a single waiter takes the post; another thread that
  // wakes finds 0 and waits again.
  if (mode_ == kAutoReset) eventSignalled_ = 0;
}

// The fraction of the current second is dropped: at 100.7, a call with 2 and 500000000 ends at
// 102.5, after 1.8 seconds rather than 2.5.
int ZBN_Condition::waitWithTimeout(int seconds, int nanoseconds) {
  if (status_ != 0) return 0;
  BSS1_TIME now{};
  BSS1_GetTime(&now);
  // Whole seconds only: the deadline's fraction is the nanosecond value itself.
  const bool validNanoseconds = nanoseconds >= 0 && nanoseconds < 1000000000;
  const timespec deadline = validNanoseconds ? realDeadline(now.seconds + seconds, nanoseconds) : timespec{};
  lock(&mutex_);
  Unlocker unlocker(&mutex_, "pthread_mutex_unlock Returns %d\n");
  int result = 0;
  const uint32_t posts = posts_;
  // A pending post is taken before the nanoseconds matter; with an invalid value and no post, the
  // loop ends at once with EINVAL. The deadline is absolute, so waiting again after a spurious
  // wake-up does not prolong the wait.
  while (eventSignalled_ == 0 && posts_ == posts) {
    if (flowOn()) RAS1_Printf(&kTrace, __LINE__, "pthread_cond_timedwait() Call\n");
    const int rc = validNanoseconds ? pthread_cond_timedwait(&condition_, &mutex_, &deadline) : EINVAL;
    if (flowOn())
      RAS1_Printf(&kTrace, __LINE__, "pthread_cond_timedwait() Returns %d,eventSignalled=%d\n", rc,
                  eventSignalled_);
    if (rc != 0) {
      result = rc;
      break;
    }
  }
  error_ = result;
  // A post can arrive between the timeout and the moment the mutex is held again. It still counts
  // and the call returns 1, although error_ keeps the timeout code.
  if (eventSignalled_ == 1 || posts_ != posts) {
    if (mode_ == kAutoReset) eventSignalled_ = 0;
    result = 0;
  }
  return result == 0 ? 1 : 0;
}

void ZBN_Condition::post() {
  if (status_ != 0) return;
  lock(&mutex_);
  Unlocker unlocker(&mutex_, "pthread_mutex_unlock() Returns %d\n");
  // A flag and not a count: several posts before the next wait release it just once in auto-reset
  // mode.
  eventSignalled_ = 1;
  if (mode_ == kAutoReset) {
    if (flowOn()) RAS1_Printf(&kTrace, __LINE__, "pthread_cond_signal() Call\n");
    const int rc = pthread_cond_signal(&condition_);
    if (flowOn()) RAS1_Printf(&kTrace, __LINE__, "pthread_cond_signal() Returns %d\n", rc);
    return;
  }
  // Compared only for inequality, so wrapping round to 0 does no harm.
  ++posts_;
  if (flowOn()) RAS1_Printf(&kTrace, __LINE__, "pthread_cond_broadcast() Call\n");
  const int rc = pthread_cond_broadcast(&condition_);
  if (flowOn()) RAS1_Printf(&kTrace, __LINE__, "pthread_cond_broadcast() Returns %d\n", rc);
}

void ZBN_Condition::reset() {
  if (status_ != 0) return;
  lock(&mutex_);
  Unlocker unlocker(&mutex_, "pthread_mutex_unlock() Returns %d\n");
  // posts_ stays as it is, so that waiters already woken by a post still leave their loop.
  eventSignalled_ = 0;
}

}  // namespace zbn
