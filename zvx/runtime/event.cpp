#include "zvx/runtime/event.h"

#include <cerrno>
#include <chrono>
#include <ctime>

#include "clock/clock.h"
#include "zvx/runtime/trace.h"

namespace zvx {
namespace {

TracePoint kTimedWait = RAS1_POINT("zvxevent", "CMEvent::waitWithTimeout");
TracePoint kMutexInit = RAS1_POINT("zvxevent", "CMMutex::CMMutex");
TracePoint kMutexGet = RAS1_POINT("zvxevent", "CMMutex::get");

// Unlocks the event mutex also when a cancelled thread unwinds from a wait.
class PthreadLockGuard {
 public:
  explicit PthreadLockGuard(pthread_mutex_t& m) : m_(m) { pthread_mutex_lock(&m_); }
  ~PthreadLockGuard() { pthread_mutex_unlock(&m_); }

 private:
  pthread_mutex_t& m_;
};

// The real monotonic deadline at which the clock reaches the given whole second.
timespec realDeadlineFor(time_t clockSecond) {
  auto clockDeadline = std::chrono::system_clock::from_time_t(clockSecond);
  auto remaining = std::chrono::duration_cast<std::chrono::nanoseconds>(clockDeadline - agf::now());
  auto real = agf::deadlineAfter(remaining).time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(real).count();
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

void traceTimedWaitResult(int rc) {
  switch (rc) {
    case 0:
    case ETIME:
    case ETIMEDOUT:
      return;
    case EFAULT:
      TracePrintf(kTimedWait, kTraceError, "EFAULT: illegal address in pthread_cond_timedwait\n");
      return;
    case EINVAL:
      TracePrintf(kTimedWait, kTraceError, "EINVAL: invalid Timeout value in pthread_cond_timedwait\n");
      return;
    case EINTR:
      TracePrintf(kTimedWait, kTraceError,
                  "EINTR: thread interupted by signal in pthread_cond_timedwait\n");
      return;
    case -1:
      if (errno != EAGAIN)
        TracePrintf(kTimedWait, kTraceError, "pthread_cond_timedwait() error, errno=%d\n", errno);
      return;
    default:
      TracePrintf(kTimedWait, kTraceError, "Unknown Error, pthread_cond_timedwait == %d\n", rc);
  }
}

}  // namespace

CMEvent::CMEvent() {
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // Deadlines are taken on the monotonic clock that the platform clock scales.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  errorCode_ = static_cast<uint32_t>(pthread_cond_init(&condition_, &attributes));
  pthread_condattr_destroy(&attributes);
  if (errorCode_ != 0) return;
  errorCode_ = static_cast<uint32_t>(pthread_mutex_init(&mutex_, nullptr));
  if (errorCode_ != 0) {
    pthread_cond_destroy(&condition_);
    return;
  }
  ok_ = 1;
}

CMEvent::CMEvent(uint32_t failedWith) : errorCode_(failedWith), ok_(0) {}

CMEvent::~CMEvent() {
  if (!ok_) return;
  pthread_cond_destroy(&condition_);
  pthread_mutex_destroy(&mutex_);
}

void CMEvent::wait() {
  if (!ok_) return;
  PthreadLockGuard guard(mutex_);
  while (signalled_ == 0) pthread_cond_wait(&condition_, &mutex_);
  signalled_ = 0;
}

int CMEvent::waitWithTimeout(long milliseconds) {
  if (!ok_) return 0;
  const time_t deadline = agf::nowSeconds() + milliseconds / 1000;
  TracePrintf(kTimedWait, kTraceFlow, "waitWithTimeout:Timeout.tv_sec = %d\n", static_cast<int>(deadline));
  const timespec realDeadline = realDeadlineFor(deadline);
  PthreadLockGuard guard(mutex_);
  // The flag is tested before every wait, so a post made before the call (or
  // between a spurious wake-up and the next wait) ends the wait at once; only
  // the deadline or a failed wait stops the loop without a post.
  while (signalled_ == 0) {
    const int rc = pthread_cond_timedwait(&condition_, &mutex_, &realDeadline);
    traceTimedWaitResult(rc);
    if (rc != 0) break;
  }
  const bool signalled = signalled_ != 0;
  signalled_ = 0;
  return signalled ? 1 : 0;
}

void CMEvent::post() {
  if (!ok_) return;
  PthreadLockGuard guard(mutex_);
  signalled_ = 1;
  pthread_cond_signal(&condition_);
}

void CMEvent::reset() {
  if (!ok_) return;
  PthreadLockGuard guard(mutex_);
  signalled_ = 0;
}

CMMutex::CMMutex() {
  const int rc = pthread_mutex_init(&mutex_, nullptr);
  if (rc != 0) TracePrintf(kMutexInit, kTraceError, "pthread_mutex_init failed, rc=%d\n", rc);
}

CMMutex::~CMMutex() {
  if (ok_) pthread_mutex_destroy(&mutex_);
}

void CMMutex::get() {
  if (!ok_) return;
  const int rc = pthread_mutex_lock(&mutex_);
  if (rc != 0) TracePrintf(kMutexGet, kTraceError, "CMMutex::get,pthread_mutex_lock\n");
  ++holdCount_;
}

void CMMutex::release() {
  if (!ok_) return;
  const int before = holdCount_--;
  if (before == 1) pthread_mutex_unlock(&mutex_);
}

}  // namespace zvx
