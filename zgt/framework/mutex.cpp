/*
 * Locks a POSIX mutex once for its owning thread and counts that thread's nested gets, so that
 * only the last release unlocks.
 */
#include "zgt/framework/mutex.h"

namespace zgt {

CMMutex::CMMutex() { pthread_mutex_init(&mutex_, nullptr); }

CMMutex::~CMMutex() { pthread_mutex_destroy(&mutex_); }

bool CMMutex::isOwnedByCaller() const {
  return pthread_equal(owner_.load(std::memory_order_relaxed), pthread_self()) != 0;
}

void CMMutex::get() {
  if (!isOwnedByCaller()) {
    int cancelState = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState);
    pthread_mutex_lock(&mutex_);
    savedCancelState_ = cancelState;
    owner_.store(pthread_self(), std::memory_order_relaxed);
  }
  ++count_;
}

void CMMutex::release() {
  if (--count_ > 0) return;
  // Copied while the mutex is still held: after the unlock another thread's get may overwrite
  // savedCancelState_.
  int cancelState = savedCancelState_;
  owner_.store(0, std::memory_order_relaxed);
  pthread_mutex_unlock(&mutex_);
  pthread_setcancelstate(cancelState, nullptr);
}

}  // namespace zgt
