// CMLock: a reader/writer lock, recursive per thread, with upgrade of a sole
// shared holder, a first-in first-out queue of waiting threads and a mode that
// does not wait, and a mode that waits only until the agent stops.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "rw/collect.h"
#include "zvx/runtime/event.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

enum _LockRequestType { LockShared = 0, LockExclusive = 1, LockAllLevels = 2 };
// WaitUnlessStopping: how a framework thread (a request, a sample) takes a
// lock that the collection thread holds across calls to the queue manager; a
// call to one that does not answer (stopped) returns only when the middleware
// gives it up, minutes later. The wait ends once the agent stops, with
// LockRefusedByStop and nothing held; once the agent stops, a lock that is
// not free is refused at once.
enum _WaitRequestType { WaitForLock = 0, NoWait = 1, WaitUnlessStopping = 2 };
enum _LockResult { LockGranted = 0, LockNotOK = 1, LockWouldBlock = 4, LockUpgradeRefused = 5, LockRefusedByStop = 6 };

// One waiting thread; lives on that thread's stack for one wait. Equality is
// identity.
class LockWaiter : public RWCollectable {
  RWDECLARE_COLLECTABLE(LockWaiter)

 public:
  LockWaiter() = default;
  LockWaiter& operator=(const LockWaiter&) = delete;

  void wait() { event_.wait(); }
  // 1 when posted within the clock milliseconds, 0 when not.
  int waitWithTimeout(long milliseconds) { return event_.waitWithTimeout(milliseconds); }
  void post() { event_.post(); }

 private:
  // For copy(): a copy waits on an event of its own.
  LockWaiter(const LockWaiter&) : RWCollectable() {}

  CMEvent event_;
};

// One thread's shared hold. A new one (as the factory makes it) has thread id
// 0 and count 1.
class LockHolder : public RWCollectable {
  RWDECLARE_COLLECTABLE(LockHolder)

 public:
  LockHolder() = default;
  LockHolder(const pthread_t& thread, int count) : thread_(thread), count_(count) {}
  // True for another LockHolder of the same thread.
  bool isEqual(const RWCollectable* other) const override;
  const pthread_t& thread() const { return thread_; }
  int getReqCount() const { return count_; }
  void incrReqCount() { ++count_; }
  int decrReqCount() { return --count_; }

 private:
  pthread_t thread_{};
  int32_t count_ = 1;
};

class CMLock : public CMMemoryManager {
 public:
  CMLock();
  ~CMLock();
  CMLock(const CMLock&) = delete;
  CMLock& operator=(const CMLock&) = delete;

  int get(_LockRequestType type, _WaitRequestType wait);
  void release(_LockRequestType type);
  int OK() const { return ok_; }

  // Number of threads queued for the lock (diagnostics and tests).
  std::size_t queuedWaiters();
  // Whether the calling thread holds the lock exclusively (checks of debug builds).
  bool heldExclusivelyByCaller();

  // Gives up every exclusive level the calling thread holds, for a wait during
  // which others may take the lock; returns them (0 when it held none).
  uint32_t releaseExclusiveLevels();
  // Takes the lock exclusively again with the levels releaseExclusiveLevels returned.
  void regainExclusiveLevels(uint32_t levels);

 private:
  // A queued waiter's wait: true once the waiter has been woken; false when
  // the agent stopped first (it has then been taken off the queue).
  bool awaitTurn(LockWaiter& waiter, _WaitRequestType wait);
  LockHolder* findHolder(pthread_t thread, std::size_t* index);
  void removeHolderAt(std::size_t index);
  bool ownedExclusivelyByCaller();

  CMMutex mutex_;
  uint32_t sharedHolders_ = 0;
  uint32_t exclusiveCount_ = 0;
  pthread_t owner_{};
  bool hasOwner_ = false;
  uint32_t ok_ = 0;
  std::deque<LockWaiter*> waiters_;
  std::vector<LockHolder*> holders_;
};

// A framework thread's exclusive hold of a lock for one scope, taken with
// WaitUnlessStopping: held() is false when the agent's stop refused it
// (nothing is held; the caller answers as the stop does).
class StopAwareHold {
 public:
  explicit StopAwareHold(CMLock& lock) : lock_(lock), held_(lock.get(LockExclusive, WaitUnlessStopping) == LockGranted) {}
  ~StopAwareHold() {
    if (held_) lock_.release(LockExclusive);
  }
  StopAwareHold(const StopAwareHold&) = delete;
  StopAwareHold& operator=(const StopAwareHold&) = delete;
  bool held() const { return held_; }

 private:
  CMLock& lock_;
  const bool held_;
};

}  // namespace zvx
