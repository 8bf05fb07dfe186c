/*
 * Implements a re-entrant lock held shared or exclusively, with conversion from shared to
 * exclusive and a deadlock test ahead of waiting. count_ and owner_ describe the exclusive hold,
 * holders_ has a record per sharing thread, and two queues keep the events of converters and of
 * other waiters. One static mutex, pLockMutex, guards this state for all locks. get() grants,
 * refuses, or waits and tests again; release() gives up a hold and wakes waiters. The thread
 * object is told through lockAcquired() and lockFreed().
 */
#include "zgt/framework/lock.h"

#include <cstdio>
#include <mutex>

#include "rw/factory.h"
#include "zgt/framework/environment.h"
#include "zgt/framework/event.h"
#include "zgt/framework/exception.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/mutex.h"
#include "zgt/framework/recoverable_thread.h"

namespace zgt {

RWDEFINE_COLLECTABLE(LockHolder, LockHolderID)
RWDEFINE_COLLECTABLE(CMLock, CMLockID)

CMMutex* CMLock::pLockMutex = nullptr;

namespace {

constexpr const char* kUnit = "ZDWCCMLK";
RAS1_EPB lockPoint = RAS1_POINT("ZDWCCMLK", "CMLock");

bool isCaller(pthread_t id) { return pthread_equal(id, pthread_self()) != 0; }

}  // namespace

// Compares the thread only, not the request count, so ownHolder() can find a record with a probe
// whose count is 0.
bool LockHolder::isEqual(const RWCollectable* other) const {
  return other != nullptr && other->isA() == LockHolderID &&
         pthread_equal(static_cast<const LockHolder*>(other)->threadId_, threadId_) != 0;
}

void BuildContainerOfLocksHeld(const CMLock* lock, const CMThread*, void* data) {
  static_cast<RWSlistCollectables*>(data)->insert(const_cast<CMLock*>(lock));
}

void CMLock::init() {
  static std::once_flag once;
  std::call_once(once, [] { pLockMutex = new CMMutex; });
}

CMLock::CMLock(const char* name) : name_(name) { init(); }

CMLock::CMLock(const CMLock& other) : CMCollectable(other), name_(other.name_) { init(); }

CMLock::~CMLock() = default;

int CMLock::getErrorCode() const { return pLockMutex->getErrorCode(); }

size_t CMLock::sharedHolders() const {
  CMMutexHandle hold(*pLockMutex);
  return holders_.entries();
}

size_t CMLock::waiters() const {
  CMMutexHandle hold(*pLockMutex);
  return waiters_.entries();
}

// Works without pLockMutex: a thread's id is put into owner_ only by that thread itself, so
// another thread's grant or release cannot make this true for the caller.
bool CMLock::ownedByCaller() const { return count_.load() > 0 && isCaller(owner_.load()); }

CMThread* CMLock::getCurrentThread() const { return CMConfigEnvironment::getActiveThread(); }

LockHolder* CMLock::ownHolder(CMThread* thread) const {
  if (thread != nullptr) return static_cast<LockHolder*>(thread->getLockToken(const_cast<CMLock&>(*this)));
  LockHolder probe(pthread_self(), 0);
  return static_cast<LockHolder*>(holders_.find(&probe));
}

void CMLock::traceState(const char* what) const {
  if (!(RAS1_Sync(&lockPoint) & RAS1_STATE)) return;
  RAS1_Printf(&lockPoint, __LINE__, "Thread %lX %s %s at %lX", static_cast<unsigned long>(pthread_self()), what,
              name_ ? name_ : "(null)", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
  if (CMThread* thread = getCurrentThread()) thread->diagDump();
}

// Must be called with pLockMutex held. The mutex is freed first because the raise may unwind past
// the callers, which do not free it; if CMRaise returns, the request ends with 4, like one not
// granted.
int CMLock::refuse(const CMException& exception) {
  pLockMutex->release();
  CMRaise(exception);
  return 4;
}

// Enter with pLockMutex held; it is held again on a normal return and free during the wait itself.
void CMLock::waitOn(RWSlistCollectablesQueue& queue) {
  // Takes the event out of the lock when a cancellation unwinds the wait; a
  // wake-up it had already received is passed on.
  struct Cancelled {
    CMLock* lock;
    RWSlistCollectablesQueue& queue;
    CMEvent* event;
    bool waiting = true;
    ~Cancelled() {
      if (waiting) {
        pLockMutex->get();
        // A null result means a waker has already taken this event out. With no exclusive owner
        // left, another waiter must be posted in its place, or it could sleep on beside a free
        // lock.
        if (queue.remove(event) == nullptr && lock->count_.load() == 0) lock->wakeWaiters(false);
        pLockMutex->release();
      }
      delete event;
    }
  } cancelled{this, queue, new CMEvent};
  // Queued before the mutex is freed, so a release that comes in between finds the event to post.
  queue.insert(cancelled.event);
  pLockMutex->release();
  cancelled.event->wait();
  cancelled.waiting = false;
  // Events are posted with pLockMutex held, so once the mutex is ours again the waker is done with
  // this one and it can be deleted.
  pLockMutex->get();
}

int CMLock::get(_LockRequestType type, _WaitRequestType wait) {
  ZGT_TRACE_FUNCTION(kUnit, "CMLock::get", ZDW_TRACE_PUBLIC);
  if (ZGT_TRACE_FLAGS() & RAS1_FLOW) {
    ZGT_TRACE_LINE("Locking %lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
  }
  // An exclusive owner may ask again for either type; both just raise count_.
  if (ownedByCaller()) {
    ++count_;
    return ZGT_TRACE_RESULT(0);
  }
  CMThread* thread = getCurrentThread();
  LockHolder* token = thread ? ownHolder(thread) : nullptr;
  if (thread != nullptr && type == LockShared && token != nullptr) {
    token->incrReqCount();
    return ZGT_TRACE_RESULT(0);
  }
  const pthread_t self = pthread_self();
  for (;;) {
    pLockMutex->get();
    if (thread == nullptr) {
      token = ownHolder(nullptr);
      if (type == LockShared && token != nullptr) {
        token->incrReqCount();
        pLockMutex->release();
        return ZGT_TRACE_RESULT(0);
      }
    }
    // Conversion of a shared hold, possible only when the caller's record is the sole one left.
    // The record stays in holders_, so the shared hold outlives the exclusive one.
    if (type == LockExclusive && !holders_.isEmpty() && token != nullptr) {
      for (;;) {
        if (holders_.entries() == 1) {
          if (thread != nullptr && !thread->hasRoomForLock(LockExclusive)) {
            return ZGT_TRACE_RESULT(refuse(CMException(CM_LOCK_TABLE_FULL, 0, 0)));
          }
          owner_ = self;
          count_ = 1;
          if (thread != nullptr) thread->lockAcquired(*this, LockExclusive, nullptr);
          traceState("convert shared to exclusive access for lock");
          pLockMutex->release();
          return ZGT_TRACE_RESULT(0);
        }
        if (wait == LockNoWait || (thread != nullptr && thread->waitForUnavailableLock(*this, LockExclusive) == 0)) {
          pLockMutex->release();
          return ZGT_TRACE_RESULT(4);
        }
        if (testDeadlockCondition()) return ZGT_TRACE_RESULT(refuse(CMException(CM_DEADLOCK_AVERTED, 1, 0)));
        traceState("must wait to convert shared to exclusive access for lock");
        // Taken out so that two converters do not block each other. If two threads share the lock
        // and both convert, the first waits without its record and the second then counts one
        // entry and succeeds; left in, each would wait for the other to go.
        holders_.remove(token);
        // The record goes back at the end of the holders, also when a
        // cancellation ends the wait.
        struct Restore {
          RWOrdered& holders;
          LockHolder* token;
          bool woken = false;
          ~Restore() {
            if (woken) {
              holders.insert(token);
            } else {
              CMMutexHandle hold(*pLockMutex);
              holders.insert(token);
            }
          }
        } restore{holders_, token};
        // While the record is out, another thread may take the lock exclusively. The record must
        // not go back until count_ is 0, hence the repeated wait.
        waitOn(conversionWaiters_);
        while (count_.load() > 0) waitOn(conversionWaiters_);
        restore.woken = true;
        traceState("posted for lock");
      }
    }
    // A shared request needs only that there is no exclusive owner; an exclusive one also needs
    // holders_ empty. The queues are not consulted, so a newcomer can get in before a woken
    // thread, which therefore has to pass this test again.
    if (count_.load() == 0 && (holders_.isEmpty() || type == LockShared)) {
      if (thread != nullptr && !thread->hasRoomForLock(type)) {
        return ZGT_TRACE_RESULT(refuse(CMException(CM_LOCK_TABLE_FULL, 0, 0)));
      }
      if (type == LockExclusive) {
        owner_ = self;
        count_ = 1;
        if (thread != nullptr) thread->lockAcquired(*this, LockExclusive, nullptr);
        traceState("acquiring exclusive lock");
      } else {
        auto* holder = new LockHolder(self, 1);
        holders_.insert(holder);
        if (thread != nullptr) thread->lockAcquired(*this, LockShared, holder);
        traceState("acquiring shared lock");
      }
      pLockMutex->release();
      return ZGT_TRACE_RESULT(0);
    }
    if (wait == LockNoWait || (thread != nullptr && thread->waitForUnavailableLock(*this, type) == 0)) {
      pLockMutex->release();
      return ZGT_TRACE_RESULT(4);
    }
    if (testDeadlockCondition()) return ZGT_TRACE_RESULT(refuse(CMException(CM_DEADLOCK_AVERTED, 1, 0)));
    traceState("waiting for lock");
    waitOn(waiters_);
    traceState("posted for lock");
    pLockMutex->release();
  }
}

void CMLock::release(_LockRequestType type) {
  ZGT_TRACE_FUNCTION(kUnit, "CMLock::release", ZDW_TRACE_PUBLIC);
  if (ZGT_TRACE_FLAGS() & RAS1_FLOW) {
    ZGT_TRACE_LINE("Leaving %lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
  }
  // An inner release of an exclusive hold: count_ stays above 0, so nobody can be let in and no
  // wake-up is due.
  if (count_.load() > 1 && isCaller(owner_.load()) && type != LockAll) {
    --count_;
    return;
  }
  CMThread* thread = getCurrentThread();
  LockHolder* token = thread ? ownHolder(thread) : nullptr;
  // Two shared requests give a count of 2: the first release lowers it to 1 here, the second goes
  // on below and removes the record.
  if (token != nullptr && token->getReqCount() >= 2 && type == LockShared && count_.load() == 0) {
    token->decrReqCount();
    return;
  }
  CMMutexHandle hold(*pLockMutex);
  if (thread == nullptr) token = ownHolder(nullptr);
  bool exclusiveReleased = false;
  // count_ is tested first because a converted lock has both kinds of hold: above 0, the exclusive
  // one is released and the shared record kept.
  if (count_.load() == 0 && token != nullptr) {
    int left = type == LockAll ? 0 : token->decrReqCount();
    if (left <= 0) {
      holders_.remove(token);
      delete token;
      if (thread != nullptr) thread->lockFreed(*this, LockShared);
      traceState("releasing shared lock");
    }
  } else if (ownedByCaller()) {
    exclusiveReleased = true;
    if (type == LockAll) {
      count_ = 0;
    } else {
      --count_;
    }
    if (count_.load() == 0) {
      owner_ = 0;
      if (thread != nullptr) thread->lockFreed(*this, LockExclusive);
      traceState("releasing exclusive lock");
    }
  }
  if (count_.load() == 0) wakeWaiters(exclusiveReleased);
}

// Call with pLockMutex held. A waiting converter goes first and alone. Otherwise an exclusive
// release posts all waiters, since several may now share the lock, and a shared release posts just
// one.
void CMLock::wakeWaiters(bool exclusiveReleased) {
  if (RWCollectable* converter = conversionWaiters_.get()) {
    static_cast<CMEvent*>(converter)->post();
    return;
  }
  for (size_t n = waiters_.entries(); n > 0; --n) {
    static_cast<CMEvent*>(waiters_.get())->post();
    if (!exclusiveReleased) break;
  }
}

// Collects only holders that are themselves waiting for a lock, as a running one can still
// release. Leaving out threads already collected lets the search in testDeadlockCondition() come
// to an end.
void CMLock::getThreadsHoldingLocks(const RWSlistCollectables& locks, RWCollection& threads) {
  CMConfigEnvironment* environment = CMConfigEnvironment::getConfigEnvironment();
  CMThread* caller = getCurrentThread();
  auto consider = [&](unsigned long id) {
    CMThread* holder = environment ? environment->findThread(&id) : nullptr;
    if (holder != nullptr && holder->getState() == CMThread::WaitingForLock && holder != caller &&
        !threads.contains(holder)) {
      threads.insert(holder);
    }
  };
  RWSlistCollectablesIterator next(const_cast<RWSlistCollectables&>(locks));
  while (RWCollectable* item = next()) {
    auto* lock = static_cast<CMLock*>(item);
    if (lock->count_.load() > 0) {
      consider(lock->owner_.load());
    } else {
      for (size_t i = 0; i < lock->holders_.entries(); ++i) {
        consider(static_cast<LockHolder*>(lock->holders_(i))->getThreadId());
      }
    }
  }
}

// Call with pLockMutex held. Searches outward from this lock: its waiting holders, the locks they
// wait for, the holders of those, and so on. Example: the caller holds A and wants B, T2 holds B
// and waits for C, T3 holds C and waits for A. Round one finds T2 and puts C in the frontier;
// round two finds T3, whose awaited A is in held, so the result is 1. A round that finds no new
// thread ends with 0.
int CMLock::testDeadlockCondition() {
  ZGT_TRACE_FUNCTION(kUnit, "CMLock::testDeadlockCondition", ZDW_TRACE_PRIVATE);
  CMThread* caller = getCurrentThread();
  CMConfigEnvironment* environment = CMConfigEnvironment::getConfigEnvironment();
  if (caller == nullptr || environment == nullptr) return ZGT_TRACE_RESULT(0);
  RWSlistCollectables held;
  caller->callForEachLockHeld(BuildContainerOfLocksHeld, &held);
  // A caller that holds no lock keeps nobody waiting, so it cannot close a cycle.
  if (held.isEmpty()) return ZGT_TRACE_RESULT(0);
  // Other threads' objects stay in the table (and alive) while its mutex is held.
  CMThreadTable& table = environment->getThreadTable();
  table.lock();
  RWSlistCollectables frontier;
  frontier.insert(this);
  RWOrdered found;
  int deadlock = 0;
  while (deadlock == 0) {
    size_t before = found.entries();
    getThreadsHoldingLocks(frontier, found);
    if (found.entries() == before) break;
    frontier.clear();
    for (size_t i = before; i < found.entries() && deadlock == 0; ++i) {
      auto* other = static_cast<CMThread*>(found(i));
      const CMLock* awaited = other->lockWaitingFor();
      if (awaited == nullptr) continue;
      if (held.contains(awaited)) {
        deadlockFound(caller, other, awaited);
        deadlock = 1;
      } else {
        frontier.insert(const_cast<CMLock*>(awaited));
      }
    }
  }
  table.release();
  return ZGT_TRACE_RESULT(deadlock);
}

// In the trace line, Lock 1 is the one the other thread waits for and the caller holds; Lock 2 is
// this one, which the caller asked for.
void CMLock::deadlockFound(const CMThread* current, const CMThread* other, const CMLock* lock) {
  ZGT_TRACE_FUNCTION(kUnit, "CMLock::deadlockFound", ZDW_TRACE_PRIVATE);
  char currentId[24];
  char otherId[24];
  std::snprintf(currentId, sizeof currentId, "%lu", *current->getThreadId());
  std::snprintf(otherId, sizeof otherId, "%lu", *other->getThreadId());
  ZGT_TRACE_LINE("Deadlock condition detected between thread %s and thread %s  Lock 1 = %lx  Lock 2 = %lx",
                 currentId, otherId, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(lock)),
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
  if (CMConfigEnvironment* environment = CMConfigEnvironment::getConfigEnvironment()) environment->diagDump();
}

void CMLock::diagDump() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMLock::diagDump", ZDW_TRACE_PRIVATE);
  CMMutexHandle hold(*pLockMutex);
  ZGT_TRACE_LINE("      CMLock at %p  Lock name = %s", static_cast<const void*>(this), name_ ? name_ : "(null)");
  if (count_.load() == 0 && holders_.isEmpty()) {
    ZGT_TRACE_LINE("      Lock is available");
    return;
  }
  if (count_.load() > 0) {
    ZGT_TRACE_LINE("      Lock is held exclusively by threadid %lx", static_cast<unsigned long>(owner_.load()));
  } else {
    for (size_t i = 0; i < holders_.entries(); ++i) {
      ZGT_TRACE_LINE("      Lock is held shared by threadid %lx", static_cast<LockHolder*>(holders_(i))->getThreadId());
    }
  }
  if (!waiters_.isEmpty()) ZGT_TRACE_LINE("      %i threads are waiting for this lock", static_cast<int>(waiters_.entries()));
}

}  // namespace zgt
