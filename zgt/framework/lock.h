// CMLock: the configuration agent's re-entrant shared/exclusive lock. A
// shared holder may convert to exclusive (ahead of ordinary waiters); a caller
// may ask not to wait (result 4). Before a thread sleeps on a lock, the lock
// follows waiting holders from lock to lock; a cycle back to the caller
// refuses the request with the recoverable exception 6157 instead. One
// process-wide mutex (pLockMutex) guards the state of every lock.
#pragma once

#include <pthread.h>

#include <atomic>

#include "rw/ordcltn.h"
#include "rw/slistcol.h"
#include "zgt/framework/collectable.h"
#include "zgt/framework/exception.h"
#include "zgt/framework/thread.h"

namespace zgt {

class CMMutex;

enum _WaitRequestType { LockWait = 0, LockNoWait = 1 };

// One thread's shared hold of a lock: its nesting depth and the thread.
class LockHolder : public CMCollectable {
  RWDECLARE_COLLECTABLE(LockHolder)

 public:
  LockHolder() = default;
  LockHolder(const unsigned long& threadId, int count) : count_(count), threadId_(threadId) {}
  LockHolder(const LockHolder& other) : CMCollectable(other), count_(other.getReqCount()), threadId_(other.threadId_) {}
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder() override = default;

  int getReqCount() const { return count_.load(); }
  LockHolder* incrReqCount() {
    ++count_;
    return this;
  }
  int decrReqCount() { return --count_; }
  unsigned long getThreadId() const { return threadId_; }
  // Records of the same thread are equal.
  bool isEqual(const RWCollectable* other) const override;

 private:
  // Changed only by the holder itself; read by other threads in dumps.
  std::atomic<int> count_{0};
  unsigned long threadId_ = 0;
};

class CMLock : public CMCollectable {
  RWDECLARE_COLLECTABLE(CMLock)

 public:
  explicit CMLock(const char* name = nullptr);
  // A copy is a new free lock of the same name.
  CMLock(const CMLock& other);
  CMLock& operator=(const CMLock&) = delete;
  ~CMLock() override;

  // 0 granted, 4 not granted; raises 6157 when waiting would deadlock and
  // 6165 when the caller's table of held locks has no room.
  int get(_LockRequestType type, _WaitRequestType wait);
  void release(_LockRequestType type);

  static void init();
  int OK() const { return ok_; }
  int getErrorCode() const;
  bool isEqual(const RWCollectable* other) const override { return this == other; }

  virtual CMThread* getCurrentThread() const;
  virtual int testDeadlockCondition();
  virtual void deadlockFound(const CMThread* current, const CMThread* other, const CMLock* lock);
  virtual void diagDump() const;
  virtual int getLockLevel() const { return 0; }
  void getThreadsHoldingLocks(const RWSlistCollectables& locks, RWCollection& threads);

  const char* name() const { return name_; }
  // Test and dump views.
  int exclusiveCount() const { return count_.load(); }
  size_t sharedHolders() const;
  size_t waiters() const;

  static CMMutex* pLockMutex;

 private:
  bool ownedByCaller() const;
  // The caller's holder record: the thread object's token, or for a thread
  // without one its record in the holders list (under pLockMutex).
  LockHolder* ownHolder(CMThread* thread) const;
  void traceState(const char* what) const;
  // Sleeps on a new event appended to the queue (pLockMutex held on entry and
  // on return); a cancelled wait takes the event out again on its way.
  void waitOn(RWSlistCollectablesQueue& queue);
  void wakeWaiters(bool exclusiveReleased);
  // Releases pLockMutex and raises; 4 when there is nothing to raise through.
  int refuse(const CMException& exception);

  std::atomic<int> count_{0};
  std::atomic<pthread_t> owner_{0};
  RWSlistCollectablesQueue waiters_;
  RWOrdered holders_;
  RWSlistCollectablesQueue conversionWaiters_;
  const char* name_;
  int ok_ = 1;
};

// Inserts the lock into the RWSlistCollectables that data points to.
void BuildContainerOfLocksHeld(const CMLock* lock, const CMThread* thread, void* data);

// Holds the lock of an object that has lock(type, wait) and release(type) for
// a scope (exclusively unless told otherwise); given back also when a raise
// unwinds.
template <class Lockable>
class CMLockHold {
 public:
  explicit CMLockHold(Lockable& object, _LockRequestType type = LockExclusive) : object_(object), type_(type) {
    object_.lock(type_, LockWait);
  }
  ~CMLockHold() { object_.release(type_); }
  CMLockHold(const CMLockHold&) = delete;
  CMLockHold& operator=(const CMLockHold&) = delete;

 private:
  Lockable& object_;
  _LockRequestType type_;
};

}  // namespace zgt
