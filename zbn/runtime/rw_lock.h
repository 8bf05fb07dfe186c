// ZBN_Lock: the agent's re-entrant reader/writer lock. Readers hold it
// shared, writers exclusive; holds are re-entrant per thread, a sole shared
// holder can convert to exclusive, a request may choose not to wait, and
// waiters sleep on a condition of their own in a first-in first-out queue.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "rw/collect.h"
#include "rw/ordcltn.h"
#include "zbn/runtime/condition.h"
#include "zbn/runtime/mutex.h"

namespace zbn {

// 0 shared, 1 exclusive, 2 every hold of the caller (for release).
enum _LockRequestType : int { ZBN_LOCK_SHARED = 0, ZBN_LOCK_EXCLUSIVE = 1, ZBN_LOCK_ALL = 2 };
// 1 do not wait; any other value waits.
enum _WaitRequestType : int { ZBN_LOCK_WAIT = 0, ZBN_LOCK_NO_WAIT = 1 };

// The shared holds of one thread.
class LockHolder : public RWCollectable {
  RWDECLARE_COLLECTABLE(LockHolder)

 public:
  LockHolder() = default;
  LockHolder(pthread_t thread, int count) : threadId_(thread), reqCount_(count) {}
  bool isEqual(const RWCollectable* other) const override;
  int getReqCount() const { return reqCount_; }
  void incrReqCount() { ++reqCount_; }
  int decrReqCount() { return --reqCount_; }

 private:
  pthread_t threadId_{};
  int32_t reqCount_ = 1;
};

// One waiting request, on the waiting thread's stack.
class LockWaiter : public RWCollectable {
  RWDECLARE_COLLECTABLE(LockWaiter)

 public:
  LockWaiter() = default;
  LockWaiter(const LockWaiter& other) : RWCollectable(other), cancelled_(other.cancelled_) {}
  LockWaiter& operator=(const LockWaiter&) = delete;
  void wait() { condition_.wait(); }
  void post() { condition_.post(); }
  int isCancelled() const { return cancelled_; }
  void setCancelled(int value) { cancelled_ = value; }

 private:
  int32_t cancelled_ = 0;  // guarded by the lock's mutex
  ZBN_Condition condition_;
};

class ZBN_Lock {
 public:
  ZBN_Lock();
  ~ZBN_Lock();
  ZBN_Lock(const ZBN_Lock&) = delete;
  ZBN_Lock& operator=(const ZBN_Lock&) = delete;

  // 0 granted; 1 unusable; 4 not granted without waiting, or no holder
  // record; 5 upgrade refused (other shared holders).
  int get(_LockRequestType request, _WaitRequestType wait);
  void release(_LockRequestType request);
  int getStatus() const { return status_; }

 private:
  LockHolder* findHolder(pthread_t thread);

  int32_t status_ = 0;
  ZBN_Mutex lockMutex_;
  int32_t sharedCount_ = 0;  // guarded by lockMutex_
  // Read without lockMutex_ by the owner's re-entry test.
  std::atomic<int32_t> exclusiveCount_{0};
  std::atomic<pthread_t> owner_{};
  RWOrdered waiters_;
  RWOrdered holders_;
};

}  // namespace zbn
