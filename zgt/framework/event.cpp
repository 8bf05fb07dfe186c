/*
 * Builds an auto-reset event from a mutex, a condition variable and a flag. A post sets the flag
 * under the mutex, and a wait clears it before letting the mutex go, so two waits cannot use the
 * same post. The pthread objects are touched only when setup succeeded for both. A timed wait gets
 * its length from the wall clock but sleeps against the steady clock, so a clock change during the
 * sleep does not move its end.
 */
#include "zgt/framework/event.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "clock/clock.h"
#include "rw/factory.h"

namespace zgt {

RWDEFINE_COLLECTABLE(CMEvent, CMEventID)

namespace {

// Holds the event's mutex; also releases it when a cancelled wait unwinds
// (a cancelled condition wait returns with the mutex taken).
class Locked {
 public:
  explicit Locked(pthread_mutex_t& mutex) : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
  ~Locked() { pthread_mutex_unlock(&mutex_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  pthread_mutex_t& mutex_;
};

// Splits the time so that tv_nsec stays under one second, as the timed wait requires: 2.5 s
// becomes 2 and 500000000.
timespec toTimespec(std::chrono::steady_clock::time_point when) {
  auto since = when.time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  timespec ts;
  ts.tv_sec = static_cast<time_t>(seconds.count());
  ts.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
  return ts;
}

}  // namespace

CMEvent::CMEvent() { init(); }

CMEvent::CMEvent(const CMEvent&) : CMCollectable() { init(); }

void CMEvent::init() {
  // The timed wait measures against the steady clock, as the platform
  // clock's deadlines do.
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  errorCode_ = pthread_cond_init(&condition_, &attributes);
  pthread_condattr_destroy(&attributes);
  // The mutex does not exist yet; ok_ stays 0, so the destructor leaves both objects alone.
  if (errorCode_ != 0) return;
  errorCode_ = pthread_mutex_init(&mutex_, nullptr);
  if (errorCode_ != 0) {
    // Undone here because the destructor does nothing while ok_ is 0.
    pthread_cond_destroy(&condition_);
    return;
  }
  ok_ = 1;
}

CMEvent::~CMEvent() {
  if (!ok_) return;
  pthread_cond_destroy(&condition_);
  pthread_mutex_destroy(&mutex_);
}

void CMEvent::wait() {
  if (!ok_) return;
  Locked locked(mutex_);
  while (posted_ == 0) pthread_cond_wait(&condition_, &mutex_);
  posted_ = 0;
}

void CMEvent::post() {
  if (!ok_) return;
  Locked locked(mutex_);
  posted_ = 1;
  pthread_cond_signal(&condition_);
}

void CMEvent::reset() {
  if (!ok_) return;
  Locked locked(mutex_);
  posted_ = 0;
}

std::chrono::nanoseconds timedWaitLength(std::chrono::system_clock::time_point now, long milliseconds) {
  if (milliseconds < 1000) return std::chrono::nanoseconds(0);
  // Whole seconds: the deadline drops the remainder of the milliseconds and
  // the fraction of the current second.
  const auto wholeSecond = std::chrono::floor<std::chrono::seconds>(now);
  // At 10.7 s with 2500 ms the deadline is 12 s, a wait of 1.3 s; with 1000 ms it is only 0.3 s.
  const auto deadline = wholeSecond + std::chrono::seconds(milliseconds / 1000);
  return std::max(std::chrono::nanoseconds(0), std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now));
}

int CMEvent::waitWithTimeout(long milliseconds) {
  if (!ok_) return 0;
  const std::chrono::nanoseconds clockWait = timedWaitLength(agf::now(), milliseconds);
  timespec deadline = toTimespec(agf::deadlineAfter(clockWait));
  Locked locked(mutex_);
  // The deadline is absolute, so a spurious wakeup does not lengthen the wait. A zero length skips
  // the loop, yet an earlier post is still taken below.
  while (posted_ == 0 && clockWait.count() > 0) {
    if (pthread_cond_timedwait(&condition_, &mutex_, &deadline) != 0) break;
  }
  // Read after a timeout too: a post that came in before the mutex was retaken still counts.
  int result = posted_;
  posted_ = 0;
  return result;
}

}  // namespace zgt
