/*
 * A reader/writer lock that a thread may take repeatedly, with counts for the exclusive owner and
 * for each shared holder. lockMutex_ guards the lists and counts and is held only briefly; a
 * thread that must wait queues a LockWaiter from its own stack and blocks outside the mutex. A
 * release that frees the lock takes waiters off the queue and posts them, and each then competes
 * again from the top of get.
 */
#include "zbn/runtime/rw_lock.h"

#include <new>

#include "agf/ras1.h"
#include "rw/factory.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/runtime/logger.h"

namespace zbn {

RWDEFINE_COLLECTABLE(LockHolder, 0x7FFD)
RWDEFINE_COLLECTABLE(LockWaiter, 0x7FFE)

bool LockHolder::isEqual(const RWCollectable* other) const {
  // The class is checked before the cast. Only the thread counts, not the number of holds, which
  // lets findHolder search with a probe.
  return other != nullptr && other->isA() == LockHolder::classIsA() &&
         pthread_equal(static_cast<const LockHolder*>(other)->threadId_, threadId_);
}

namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnalock", "ZBN_Lock");

void flowLine(const char* text) {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Printf(&kTrace, __LINE__, "%s", text);
}

// Must differ from the results get returns: 0, 1, 3, 4 and 5.
constexpr int kRetry = 2;

}  // namespace

ZBN_Lock::ZBN_Lock() {
  if (lockMutex_.getStatus() != 0) {
    // From here on get returns 1 and release does nothing.
    status_ = 301;
    if (pLogger != nullptr)
      pLogger->logMessage("zbnalock.001", 0, 0, 15, "ssis", "lockMutex", "ZBN_Mutex", lockMutex_.getStatus(),
                          "ZBN_Lock");
  }
}

ZBN_Lock::~ZBN_Lock() {
  holders_.clearAndDestroy();
  waiters_.clear();  // waiters live on their threads' stacks; none may wait now
}

// Call with lockMutex_ held; the holder stays in the list and belongs to it.
LockHolder* ZBN_Lock::findHolder(pthread_t thread) {
  const LockHolder probe(thread, 1);
  return static_cast<LockHolder*>(holders_.find(&probe));
}

// Returns 0 when granted, 1 when the lock is unusable, 3 when the wait was cancelled, 4 when it is
// taken and the caller will not wait or no holder can be allocated, and 5 when a reader asks for
// exclusive use beside other readers.
int ZBN_Lock::get(_LockRequestType request, _WaitRequestType wait) {
  if (status_ != 0) return 1;
  const pthread_t self = pthread_self();
  // Works without the mutex because only the thread itself makes or ends its own ownership. A
  // shared request by the owner is counted as one more exclusive hold.
  if (exclusiveCount_.load() > 0 && pthread_equal(owner_.load(), self)) {
    exclusiveCount_.fetch_add(1);
    flowLine("Get exclusive lock OK -- already owned by this thread\n");
    return 0;
  }
  const bool exclusive = request == ZBN_LOCK_EXCLUSIVE;
  int result = kRetry;
  while (result == kRetry) {
    flowLine("Get lock top of do while loop\n");
    lockMutex_.get();
    if (exclusive && sharedCount_ > 0) {
      LockHolder* holder = findHolder(self);
      if (holder != nullptr) {
        if (sharedCount_ == 1) {
          // Earlier shared holds carry over: two of them plus this request give an exclusive count
          // of 3, so each still needs its release.
          const int holds = holder->getReqCount();
          holders_.remove(holder);
          delete holder;
          sharedCount_ = 0;
          owner_.store(self);
          exclusiveCount_.store(holds + 1);
          flowLine("Get exclusive lock OK -- shared converted to exclusive\n");
          result = 0;
        } else {
          // Refused even for a caller willing to wait: two readers both waiting to convert would
          // each keep the other out for good.
          flowLine("Get exclusive lock failed -- more than one shared owner\n");
          result = 5;
        }
        lockMutex_.release();
        return result;
      }
    }
    // Waiting writers are not considered, so a new reader joins present readers ahead of them.
    const bool conflict = exclusiveCount_.load() > 0 || (exclusive && sharedCount_ > 0);
    if (conflict && wait == ZBN_LOCK_NO_WAIT) {
      lockMutex_.release();
      flowLine("Get lock failed -- currently held and requester does not want wait\n");
      return 4;
    }
    if (conflict) {
      flowLine("Get lock waiting for lock\n");
      LockWaiter waiter;
      // Queued before the mutex is let go, so a release that slips in before wait() still finds
      // this waiter.
      waiters_.append(&waiter);
      lockMutex_.release();
      waiter.wait();
      flowLine("Get lock wait ended\n");
      // The waker posts while holding lockMutex_, so getting it here proves the waker has finished
      // with this stack object.
      lockMutex_.get();
      const int cancelled = waiter.isCancelled();
      waiters_.remove(&waiter);  // normally taken out by the release that woke it
      lockMutex_.release();
      if (cancelled != 0) {
        flowLine("Get lock wait was cancelled\n");
        return 3;
      }
      // Being woken grants nothing; another thread may have taken the lock, and then this one
      // queues again.
      continue;
    }
    if (exclusive) {
      owner_.store(self);
      exclusiveCount_.store(1);
      flowLine("Get exclusive lock OK -- lock available\n");
      result = 0;
    } else if (LockHolder* holder = findHolder(self); holder != nullptr) {
      holder->incrReqCount();
      flowLine("Get shared lock OK -- existing shared holder count incremented\n");
      result = 0;
    } else {
      holder = new (std::nothrow) LockHolder(self, 1);
      if (holder == nullptr) {
        if (pExcHndlr != nullptr && pExcHndlr->getExcType() == kNewExceptionType)
          pExcHndlr->handleAndRemove("ZBN_Lock__LockHolder");
        flowLine("Get shared lock failed -- new allocation failed\n");
        result = 4;
      } else {
        holders_.append(holder);
        // Counts threads, not holds, which is why conversion above tests for 1.
        ++sharedCount_;
        flowLine("Get shared lock OK -- new shared holder added\n");
        result = 0;
      }
    }
    lockMutex_.release();
  }
  return result;
}

void ZBN_Lock::release(_LockRequestType request) {
  if (status_ != 0) return;
  if (request == ZBN_LOCK_EXCLUSIVE && exclusiveCount_.load() == 0) {
    flowLine("Release exclusive lock failed -- not held exclusive\n");
    return;
  }
  const pthread_t self = pthread_self();
  lockMutex_.get();
  bool releasedExclusive = false;
  // The lock's state decides, not the request: after a conversion, a shared release lowers the
  // exclusive count. A release by a thread that is not the owner changes nothing.
  if (exclusiveCount_.load() > 0) {
    flowLine("Release -- lock held exclusive\n");
    if (pthread_equal(owner_.load(), self)) {
      releasedExclusive = true;
      const int remaining = request == ZBN_LOCK_ALL ? 0 : exclusiveCount_.load() - 1;
      exclusiveCount_.store(remaining);
      // Cleared with the last hold, so no thread id lingers as owner.
      if (remaining == 0) owner_.store(pthread_t{});
    }
  } else {
    flowLine("Release -- lock held shared\n");
    if (LockHolder* holder = findHolder(self); holder != nullptr) {
      if (request == ZBN_LOCK_ALL || holder->decrReqCount() == 0) {
        holders_.remove(holder);
        delete holder;
        --sharedCount_;
      }
    }
  }
  if (exclusiveCount_.load() == 0 && sharedCount_ == 0) {
    flowLine("Release - lock is now available -- process waiters\n");
    // After an exclusive hold every waiter competes; after the last shared
    // hold only the front one (only exclusive requests queue behind readers).
    size_t toWake = releasedExclusive ? waiters_.entries() : (waiters_.isEmpty() ? 0 : 1);
    while (toWake-- > 0) {
      auto* waiter = static_cast<LockWaiter*>(waiters_.removeFirst());
      waiter->setCancelled(0);
      // The waiter is not touched after this, since its thread may soon leave get.
      waiter->post();
    }
  }
  lockMutex_.release();
}

}  // namespace zbn
