#include "zvx/runtime/lock.h"

#include <algorithm>

#include "rw/factory.h"
#include "zvx/runtime/exception_handler.h"

namespace zvx {

namespace {

// How often a WaitUnlessStopping waiter looks whether the agent stops (clock milliseconds).
constexpr long kStopSliceMs = 1000;

bool stopping() { return MAGFExceptionHandler::Get()->IsShutdown() != 0; }

}  // namespace

RWDEFINE_COLLECTABLE(LockWaiter, 0x7FED)
RWDEFINE_COLLECTABLE(LockHolder, 0x7FEC)

bool LockHolder::isEqual(const RWCollectable* other) const {
  return other != nullptr && other->isA() == LockHolder::classIsA() &&
         pthread_equal(thread_, static_cast<const LockHolder*>(other)->thread_) != 0;
}

CMLock::CMLock() : ok_(mutex_.OK()) {}

// A lock is destroyed only when nobody holds or waits for it.
CMLock::~CMLock() = default;

bool CMLock::ownedExclusivelyByCaller() {
  // The owner fields are only read and written under the internal mutex, so
  // that a reader on another thread never sees a half-written owner.
  mutex_.get();
  const bool mine = exclusiveCount_ != 0 && hasOwner_ && pthread_equal(owner_, pthread_self());
  if (mine) ++exclusiveCount_;
  mutex_.release();
  return mine;
}

bool CMLock::heldExclusivelyByCaller() {
  mutex_.get();
  const bool mine = exclusiveCount_ != 0 && hasOwner_ && pthread_equal(owner_, pthread_self());
  mutex_.release();
  return mine;
}

LockHolder* CMLock::findHolder(pthread_t thread, std::size_t* index) {
  const LockHolder probe(thread, 1);
  for (std::size_t i = 0; i < holders_.size(); ++i) {
    if (holders_[i]->isEqual(&probe)) {
      if (index) *index = i;
      return holders_[i];
    }
  }
  return nullptr;
}

void CMLock::removeHolderAt(std::size_t index) {
  delete holders_[index];
  holders_.erase(holders_.begin() + static_cast<std::ptrdiff_t>(index));
  --sharedHolders_;
}

int CMLock::get(_LockRequestType type, _WaitRequestType wait) {
  if (!ok_) return LockNotOK;
  // The exclusive owner nests every kind of request inside its hold.
  if (ownedExclusivelyByCaller()) return LockGranted;

  const bool exclusive = type == LockExclusive;
  const pthread_t self = pthread_self();
  for (;;) {
    mutex_.get();
    if (exclusive && sharedHolders_ != 0) {
      std::size_t index = 0;
      if (LockHolder* mine = findHolder(self, &index)) {
        if (sharedHolders_ != 1) {
          mutex_.release();
          return LockUpgradeRefused;
        }
        const uint32_t levels = static_cast<uint32_t>(mine->getReqCount());
        removeHolderAt(index);
        exclusiveCount_ = levels + 1;
        owner_ = self;
        hasOwner_ = true;
        mutex_.release();
        return LockGranted;
      }
    }
    const bool blocked = exclusiveCount_ != 0 || (exclusive && sharedHolders_ != 0);
    if (blocked) {
      if (wait == NoWait) {
        mutex_.release();
        return LockWouldBlock;
      }
      if (wait == WaitUnlessStopping && stopping()) {
        mutex_.release();
        return LockRefusedByStop;
      }
      LockWaiter waiter;
      waiters_.push_back(&waiter);
      mutex_.release();
      if (!awaitTurn(waiter, wait)) return LockRefusedByStop;
      continue;
    }
    if (exclusive) {
      owner_ = self;
      hasOwner_ = true;
      exclusiveCount_ = 1;
    } else if (LockHolder* mine = findHolder(self, nullptr)) {
      mine->incrReqCount();
    } else {
      holders_.push_back(new LockHolder(self, 1));
      ++sharedHolders_;
    }
    mutex_.release();
    return LockGranted;
  }
}

bool CMLock::awaitTurn(LockWaiter& waiter, _WaitRequestType wait) {
  if (wait != WaitUnlessStopping) {
    waiter.wait();  // the releaser has taken us off the queue
    return true;
  }
  while (waiter.waitWithTimeout(kStopSliceMs) == 0) {
    if (!stopping()) continue;
    mutex_.get();
    const auto at = std::find(waiters_.begin(), waiters_.end(), &waiter);
    const bool queued = at != waiters_.end();
    if (queued) waiters_.erase(at);
    mutex_.release();
    // Not queued: a releaser took it off and posted it (under the mutex), so
    // the post is consumed here and the turn taken; one still queued was
    // never woken, so leaving takes no turn from another waiter.
    if (!queued) {
      waiter.wait();
      return true;
    }
    return false;
  }
  return true;
}

void CMLock::release(_LockRequestType type) {
  mutex_.get();
  if (type == LockExclusive && exclusiveCount_ == 0) {
    mutex_.release();
    return;
  }
  const pthread_t self = pthread_self();
  bool exclusiveLevelGivenUp = false;
  if (exclusiveCount_ == 0) {
    std::size_t index = 0;
    if (LockHolder* mine = findHolder(self, &index)) {
      if (type == LockAllLevels || mine->decrReqCount() == 0) removeHolderAt(index);
    }
  } else if (hasOwner_ && pthread_equal(owner_, self)) {
    if (type == LockAllLevels)
      exclusiveCount_ = 0;
    else
      --exclusiveCount_;
    if (exclusiveCount_ == 0) {
      owner_ = pthread_t{};
      hasOwner_ = false;
    }
    exclusiveLevelGivenUp = true;
  }
  if (exclusiveCount_ == 0 && sharedHolders_ == 0) {
    // After an exclusive release every waiter queued now competes again;
    // after a shared one only the oldest.
    std::size_t toWake = exclusiveLevelGivenUp ? waiters_.size() : (waiters_.empty() ? 0 : 1);
    while (toWake-- > 0) {
      LockWaiter* waiter = waiters_.front();
      waiters_.pop_front();
      waiter->post();
    }
  }
  mutex_.release();
}

uint32_t CMLock::releaseExclusiveLevels() {
  mutex_.get();
  const uint32_t levels = exclusiveCount_ != 0 && hasOwner_ && pthread_equal(owner_, pthread_self()) ? exclusiveCount_ : 0;
  mutex_.release();
  if (levels != 0) release(LockAllLevels);
  return levels;
}

void CMLock::regainExclusiveLevels(uint32_t levels) {
  if (levels == 0 || get(LockExclusive, WaitForLock) != LockGranted) return;
  mutex_.get();
  exclusiveCount_ = levels;
  mutex_.release();
}

std::size_t CMLock::queuedWaiters() {
  mutex_.get();
  const std::size_t n = waiters_.size();
  mutex_.release();
  return n;
}

}  // namespace zvx
