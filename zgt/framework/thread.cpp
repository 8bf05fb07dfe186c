/*
 * Runs an entry function on a detached POSIX thread and records the locks that thread holds, in
 * one table per mode. start() creates the thread under mutex_; the dispatcher then runs
 * enterNewThread(), which calls the entry function and reaches finish() when its scope is left.
 * The end is announced by markFinished(), called from finish() or, for a managed thread, by the
 * manager. kill() and the destructor rely on waitForThreadToFinish(), which pairs running_ with
 * finishEvent_. mutex_ must be free while a caller waits, because finish() takes it.
 */
#include "zgt/framework/thread.h"

#include <cstdlib>
#include <cstring>

#include "rw/factory.h"
#include "zgt/framework/event.h"
#include "zgt/framework/exception.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/lock.h"
#include "zgt/framework/message_log.h"
#include "zgt/framework/mutex.h"
#include "zgt/framework/protected_region.h"
#include "zgt/framework/thread_manager.h"

namespace zgt {

RWDEFINE_COLLECTABLE(CMThread, CMThreadID)

namespace {

constexpr const char* kUnit = "ZDWCCMTH";
constexpr const char* kDispatcherUnit = "ZDWCCMTD";
constexpr int kEnvErrorBadThreadCreate = 15;

// The parameter copy is a block of the memory manager.
struct ParameterBlock {
  static void* make(const void* source, int length) {
    void* block = CMMemoryManager::operator new(static_cast<size_t>(length));
    std::memcpy(block, source, static_cast<size_t>(length));
    return block;
  }
  // The length must be the one given to make(), since the sized delete receives it;
  // parameterLength_ is kept for this.
  static void release(void* block, int length) { CMMemoryManager::operator delete(block, static_cast<size_t>(length)); }
};

// start() passes a CMThread*, so the cast back yields the same object. The null return goes
// nowhere, as a detached thread cannot be joined; the entry function's result stays in result_.
void* ZDWThreadDispatcher(void* thread) {
  ZGT_TRACE_FUNCTION(kDispatcherUnit, "ZDWThreadDispatcher", ZDW_TRACE_PRIVATE);
  static_cast<CMThread*>(thread)->enterNewThread();
  return nullptr;
}

}  // namespace

const char* CMThread::stateName(int state) {
  static const char* const names[] = {"Waiting to run",       "Running",   "Paused",   "Waiting for lock",
                                      "Waiting for event",    "WaitingForSQLRequest", "Suspended", "Completed"};
  // The names follow the order of _ThreadState, so a new state needs its name at the same index.
  // Values 0 to 7 have names; -1 and 8 give "Unknown".
  return state >= 0 && state <= Completed ? names[state] : "Unknown";
}

// Held-lock tables.

int CMThread::HeldLockPlaceholderTable::find(const CMLock* lock) {
  // lastFound_ is a one-entry cache for repeated questions about the same lock.
  if (lastFound_ >= 0 && slots_[lastFound_] == lock) return lastFound_;
  for (int i = 0; i <= highestUsed_; ++i) {
    if (slots_[i] == lock && !slots_[i].isClear()) return i;
  }
  return -1;
}

// Takes the lowest clear slot: with slots 0 and 2 used, the new entry goes into 1 and highestUsed_
// stays 2. Duplicates are not looked for, so a lock added twice takes two slots and needs two
// removals.
void CMThread::HeldLockPlaceholderTable::addNewEntry(const CMLock* lock, const void* token) {
  if (freeSlots_ == 0) {
    CMRaise(CMException(CM_LOCK_TABLE_FULL, 0, 0));
    return;
  }
  // The search needs no bound, because freeSlots_ above 0 means a clear slot exists.
  int slot = 0;
  while (!slots_[slot].isClear()) ++slot;
  slots_[slot] = HeldLockPlaceholder(lock, token);
  --freeSlots_;
  ++entries_;
  lastFound_ = slot;
  if (highestUsed_ < slot) highestUsed_ = slot;
}

void CMThread::HeldLockPlaceholderTable::removeEntry(const CMLock* lock) {
  int slot = -1;
  if (lastFound_ >= 0 && slots_[lastFound_] == lock) {
    slot = lastFound_;
    lastFound_ = -1;
  } else {
    for (int i = 0; i <= highestUsed_ && slot < 0; ++i) {
      if (!slots_[i].isClear() && slots_[i] == lock) slot = i;
    }
    if (slot < 0) return;
  }
  slots_[slot].clear();
  ++freeSlots_;
  --entries_;
  // highestUsed_ is an upper bound, not the exact last used slot. With 0, 1 and 2 used, removing 1
  // and then 2 leaves it at 1 although slot 1 is clear, so scans must test isClear().
  if (highestUsed_ == slot) --highestUsed_;
}

const void* CMThread::HeldLockPlaceholderTable::getTokenFor(const CMLock* lock) {
  int slot = find(lock);
  if (slot < 0) return nullptr;
  lastFound_ = slot;
  return slots_[slot].getToken();
}

bool CMThread::HeldLockPlaceholderTable::isLockOwned(const CMLock* lock) {
  int slot = find(lock);
  if (slot >= 0) lastFound_ = slot;
  return slot >= 0;
}

void CMThread::HeldLockPlaceholderTable::diagDump() const {
  ZGT_TRACE_FUNCTION(kUnit, "HeldLockPlaceholderTable::diagDump", ZDW_TRACE_PRIVATE);
  for (int i = 0; i <= highestUsed_; ++i) {
    if (slots_[i].isClear()) continue;
    ZGT_TRACE_LINE(mode_ == Exclusive ? "   The following lock is held exclusively"
                                      : "   The following lock is held shared");
    slots_[i].getLock()->diagDump();
  }
}

const CMLock* CMThread::HeldLockPlaceholderIterator::next() {
  while (index_ <= table_.highestUsed_) {
    const HeldLockPlaceholder& slot = table_.slots_[index_++];
    if (!slot.isClear()) return slot.getLock();
  }
  return nullptr;
}

// The thread object.

CMThread::CMThread() = default;

// With a length, the object owns a copy of the parameters. With length 0 it keeps the caller's
// pointer, whose target must then outlive the thread's use of it.
CMThread::CMThread(EntryFunction entry, void* parameters, int length)
    : entry_(entry), parameters_(parameters), finishEvent_(new CMEvent), mutex_(new CMMutex) {
  if (length != 0 && parameters != nullptr) {
    parameters_ = ParameterBlock::make(parameters, length);
    parameterLength_ = length;
    ownsParameters_ = true;
  }
}

// The copy has its own event and mutex and starts out not running. It shares the parameter pointer
// but leaves ownsParameters_ false; otherwise the block would be freed twice.
CMThread::CMThread(const CMThread& other)
    : CMCollectable(other),
      entry_(other.entry_),
      parameters_(other.parameters_),
      finishEvent_(new CMEvent),
      mutex_(new CMMutex) {}

CMThread::~CMThread() {
  // Waiting comes first because a running thread still uses the parameters, mutex and event
  // released below. When finish() deletes an unmanaged object, running_ is already 0 and this
  // returns without blocking.
  waitForThreadToFinish();
  if (attributesInitialised_) pthread_attr_destroy(&attributes_);
  if (ownsParameters_) ParameterBlock::release(parameters_, parameterLength_);
  delete exclusiveLocks_;
  delete sharedLocks_;
  delete finishEvent_;
  delete mutex_;
}

int CMThread::start(CMThreadManager* manager) {
  ZGT_TRACE_FUNCTION(kUnit, "CMThread::start", ZDW_TRACE_PUBLIC);
  if (mutex_ == nullptr) return ZGT_TRACE_RESULT(0);  // an object describing a running thread
  mutex_->get();
  // Decided under the thread's mutex: once it is released the new thread may already have ended.
  int started = 0;
  CMProtectedRegion(
      kUnit, "CMThread::start", CMRegionPropagating,
      [&] {
        manager_ = manager;
        if (finishEvent_ == nullptr) finishEvent_ = new CMEvent;
        // A finished run leaves the event posted, so it is cleared before the new thread can post
        // its own end.
        finishEvent_->reset();
        if (!attributesInitialised_) {
          pthread_attr_init(&attributes_);
          pthread_attr_setdetachstate(&attributes_, PTHREAD_CREATE_DETACHED);
          attributesInitialised_ = true;
        }
        // The new thread may run at once, but finish() needs mutex_, which is held here. So
        // running_ becomes 1 before the thread can clear it; the other way round it would stay 1
        // and waiters would block for good.
        int rc = pthread_create(&handle_, &attributes_, ZDWThreadDispatcher, this);
        if (rc == 0) {
          running_ = 1;
          started = 1;
        } else if (manager_ != nullptr && manager_->getLog() != nullptr) {
          manager_->getLog()->LogError(4, kEnvErrorBadThreadCreate, CM_Log::getEnvErrorText(kEnvErrorBadThreadCreate),
                                       "CMThread::start", rc);
        }
        mutex_->release();
      },
      [&](const CMException&) { mutex_->release(); });
  return ZGT_TRACE_RESULT(started);
}

void CMThread::enterNewThread() {
  ZGT_TRACE_FUNCTION(kDispatcherUnit, "CMThread::enterNewThread", ZDW_TRACE_PRIVATE);
  threadId_ = pthread_self();
  // Also when kill cancels the thread: it still frees its locks, deregisters
  // and reports its end on its way out.
  struct Finish {
    CMThread* thread;
    ~Finish() { thread->finish(); }
  } finish{this};
  // finish() repeats this test to decide on deregistering, so an override must answer the same
  // both times.
  if (supposedToRegister()) registerThread();
  setState(Running);
  callThreadEP();
}

void CMThread::finish() {
  // A kill that comes now finds the thread still running: it must not cancel
  // the thread in the middle of reporting its end, only wait for it.
  int previousState = 0;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previousState);
  mutex_->get();
  setState(Completed);
  if (supposedToRegister()) deregisterThread();
  // The manager and the delete decision go into locals, so no member has to be read once the mutex
  // is released.
  CMThreadManager* manager = manager_;
  bool deleteSelf = false;
  if (manager == nullptr) {
    deleteSelf = deleteThreadWhenFinished() != 0;
    markFinished();
  }
  mutex_->release();
  // The manager marks the thread finished and may start a waiting one. It is
  // called without the thread's mutex: the manager takes its own mutex first
  // and a thread's mutex under it (to start a thread), never the other way
  // round. The manager owns the thread from then on, so it is not touched.
  if (manager != nullptr) {
    manager->ThreadIsDone(*this);
  } else if (deleteSelf) {
    delete this;
  }
}

void CMThread::markFinished() {
  // running_ must be 0 before the post, because a woken waiter tests it again and would otherwise
  // go back to waiting.
  running_ = 0;
  finishEvent_->post();
}

int CMThread::callThreadEP() {
  ZGT_TRACE_FUNCTION(kUnit, "CMThread::callThreadEP", ZDW_TRACE_PRIVATE);
  if (entry_ != nullptr) result_ = entry_(parameters_, this);
  return ZGT_TRACE_RESULT(result_);
}

// Returns 1 if a running thread was cancelled and 0 if nothing was running, so killing a thread
// that is still queued does not wait.
int CMThread::kill() {
  ZGT_TRACE_FUNCTION(kUnit, "CMThread::kill", ZDW_TRACE_PUBLIC);
  if (mutex_ == nullptr) return ZGT_TRACE_RESULT(0);
  int cancelled = 0;
  mutex_->get();
  CMProtectedRegion(
      kUnit, "CMThread::kill", CMRegionPropagating,
      [&] {
        if (running_.load() != 0) {
          pthread_cancel(handle_);
          cancelled = 1;
        }
        mutex_->release();
      },
      [&](const CMException&) { mutex_->release(); });
  // The cancelled thread completes itself (state 7, locks freed, deregistered,
  // finish event posted) once it reaches a cancellation point.
  if (cancelled) waitForThreadToFinish();
  return ZGT_TRACE_RESULT(cancelled);
}

// Returns without blocking if the object has no mutex or is not running. The loop tests running_
// after each wake-up, so a post alone does not count as the end.
void CMThread::waitForThreadToFinish() {
  ZGT_TRACE_FUNCTION(kUnit, "CMThread::waitForThreadToFinish", ZDW_TRACE_PUBLIC);
  if (mutex_ == nullptr) return;
  mutex_->get();
  while (running_.load() != 0 && finishEvent_ != nullptr) {
    mutex_->release();
    finishEvent_->wait();
    mutex_->get();
  }
  mutex_->release();
  // A finished thread's event stays posted for other waiters.
  if (finishEvent_ != nullptr && running_.load() == 0) finishEvent_->post();
}

int CMThread::isThisCurrentThread() const { return pthread_equal(threadId_, pthread_self()) != 0; }

// Does not block: it only records the state and the lock, which lockAcquired() resets.
int CMThread::waitForUnavailableLock(const CMLock& lock, int) {
  setState(WaitingForLock);
  waitingFor_ = &lock;
  return 1;
}

// A missing table counts as room, because lockAcquired() creates the tables on first use.
bool CMThread::hasRoomForLock(int type) const {
  const HeldLockPlaceholderTable* table = type == LockShared ? sharedLocks_ : exclusiveLocks_;
  return table == nullptr || !table->isFull();
}

void CMThread::lockAcquired(CMLock& lock, int type, void* token) {
  setState(Running);
  waitingFor_ = nullptr;
  // Both tables are created together, so testing one pointer stands for both;
  // callForEachLockHeld() and freeAllLocks() depend on this.
  if (exclusiveLocks_ == nullptr) {
    exclusiveLocks_ = new HeldLockPlaceholderTable(HeldLockPlaceholderTable::Exclusive);
    sharedLocks_ = new HeldLockPlaceholderTable(HeldLockPlaceholderTable::Shared);
  }
  if (type == LockShared) {
    sharedLocks_->addNewEntry(&lock, token);
  } else if (type == LockExclusive) {
    exclusiveLocks_->addNewEntry(&lock, nullptr);
  }
}

void CMThread::lockFreed(CMLock& lock, int type) {
  if (type == LockShared && sharedLocks_ != nullptr) sharedLocks_->removeEntry(&lock);
  if (type == LockExclusive && exclusiveLocks_ != nullptr) exclusiveLocks_->removeEntry(&lock);
}

// Tokens are stored for shared entries only, so a lock held just exclusively gives null.
void* CMThread::getLockToken(CMLock& lock) {
  return sharedLocks_ ? const_cast<void*>(sharedLocks_->getTokenFor(&lock)) : nullptr;
}

void CMThread::callForEachLockHeld(void (*function)(const CMLock*, const CMThread*, void*), void* data) const {
  if (exclusiveLocks_ == nullptr) return;
  HeldLockPlaceholderIterator exclusive(*exclusiveLocks_);
  while (const CMLock* lock = exclusive.next()) function(lock, this, data);
  HeldLockPlaceholderIterator shared(*sharedLocks_);
  while (const CMLock* lock = shared.next()) {
    // A lock held in both modes is reported once: with A exclusive and A and B shared, the calls
    // are for A, then B.
    if (!exclusiveLocks_->isLockOwned(lock)) function(lock, this, data);
  }
}

void CMThread::freeAllLocks() {
  ZGT_TRACE_FUNCTION(kUnit, "CMThread::freeAllLocks", ZDW_TRACE_PRIVATE);
  // The loop ends only when both tables are empty, so each release() must lead to an entry being
  // removed. A new iterator is made each round because the table has changed.
  while (exclusiveLocks_ != nullptr) {
    if (exclusiveLocks_->entries() > 0) {
      CMThread::HeldLockPlaceholderIterator first(*exclusiveLocks_);
      const_cast<CMLock*>(first.next())->release(LockExclusive);
    } else if (sharedLocks_->entries() > 0) {
      CMThread::HeldLockPlaceholderIterator first(*sharedLocks_);
      const_cast<CMLock*>(first.next())->release(LockShared);
    } else {
      break;
    }
  }
}

void CMThread::diagDump() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMThread::diagDump", ZDW_TRACE_PRIVATE);
  ZGT_TRACE_LINE("   CMThread at %p   Thread id %lx  Current State %s", static_cast<const void*>(this), threadId_,
                 stateName(getState()));
  // Loaded once, so that the null test and the call below use the same pointer.
  const CMLock* awaited = waitingFor_.load();
  if (getState() == WaitingForLock && awaited != nullptr) {
    ZGT_TRACE_LINE("   Dump of lock waiting for follows");
    awaited->diagDump();
  }
  if (exclusiveLocks_ != nullptr && sharedLocks_ != nullptr &&
      (exclusiveLocks_->entries() > 0 || sharedLocks_->entries() > 0)) {
    ZGT_TRACE_LINE("   Dump of locks held follows");
    exclusiveLocks_->diagDump();
    sharedLocks_->diagDump();
  }
}

}  // namespace zgt
