/*
 * Runs entry functions on POSIX threads and limits how many run at once. A started thread goes
 * through ThreadDispatcher to callThreadEP, which stores the result and reports to its manager, or
 * just posts its own done event when it has none. The manager moves each thread through the
 * pending, running and finished lists under one mutex and deletes them all in its destructor.
 * Methods whose names end in Locked expect that mutex to be held.
 */
#include "zvx/runtime/thread.h"

#include <algorithm>
#include <cstring>

#include "rw/factory.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"

namespace zvx {

RWDEFINE_COLLECTABLE(CMThread, 0x7FF1)

CMThread::CMThread(const CMThread& other)
    : CMMemoryManager(), RWCollectable(), entry_(other.entry_), argument_(other.argument_), argumentLength_(0) {}

// argument_ and ownsArgument_ change together, so the destructor frees only a block allocated
// here. A null argument with a positive length gives a zeroed block of that length.
CMThread::CMThread(EntryFunction entry, void* argument, int length)
    : entry_(entry), argument_(argument), argumentLength_(length) {
  if (length > 0) {
    void* copy = CMMemoryManager::operator new(static_cast<std::size_t>(length));
    if (copy != nullptr) {
      if (argument != nullptr)
        std::memcpy(copy, argument, static_cast<std::size_t>(length));
      else
        std::memset(copy, 0, static_cast<std::size_t>(length));
      argument_ = copy;
      ownsArgument_ = 1;
    }
  }
}

CMThread::~CMThread() {
  // Joining waits for the thread's real end, also after a cancellation.
  if (joinable_) {
    // A thread cannot join itself, so an object deleted on its own thread is detached instead.
    if (pthread_equal(id_, pthread_self()))
      pthread_detach(id_);
    else
      pthread_join(id_, nullptr);
  }
  if (ownsArgument_) CMMemoryManager::operator delete(argument_, static_cast<std::size_t>(argumentLength_));
}

int CMThread::createThread(pthread_t* id) { return pthread_create(id, nullptr, ThreadDispatcher, this); }

int CMThread::start(CMThreadManager* manager) {
  manager_ = manager;
  // Clears a post left by an earlier run, which would otherwise end the next wait at once.
  done_.reset();
  // Marked running before the thread exists: a thread that ends at once must
  // not find the flag still clear and leave it set for ever.
  running_.store(1);
  const int rc = createThread(&id_);
  if (rc == 0) {
    joinable_ = true;
    return 1;
  }
  running_.store(0);
  if (manager != nullptr && manager->getLog() != nullptr)
    manager->getLog()->LogError(69, "CMThread::start", rc);
  if (manager != nullptr) MAGFExceptionHandler::Get()->Create(0);
  return 0;
}

// The result is stored before the done event is posted, so whoever waits on the event reads the
// final value.
void CMThread::callThreadEP() {
  result_.store(entry_ != nullptr ? entry_(argument_) : 0);
  running_.store(0);
  if (manager_ != nullptr)
    manager_->ThreadIsDone(*this);
  else
    postDone();
}

// Cancellation is only a request and the thread may never reach the end of callThreadEP, so the
// finish is reported from here. Returns 0 when nothing was running.
int CMThread::kill() {
  if (running_.load() == 0) return 0;
  pthread_cancel(id_);
  if (manager_ != nullptr) {
    manager_->ThreadIsDone(*this);
  } else {
    running_.store(0);
    postDone();
  }
  return 1;
}

void CMThread::waitForThreadToFinish() {
  if (running_.load() == 1) done_.wait();
}

void* ThreadDispatcher(void* thread) {
  static_cast<CMThread*>(thread)->callThreadEP();
  return nullptr;
}

// A maximum of 0 or less becomes 0, with which every thread is queued and none is started.
CMThreadManager::CMThreadManager(Log* log, int maximum) {
  if (allDone_.OK() && mutex_.OK()) {
    ok_ = 1;
    log_ = log;
    maximum_ = maximum > 0 ? static_cast<uint32_t>(maximum) : 0;
    return;
  }
  if (log != nullptr) {
    if (!allDone_.OK()) log->LogError(24, "CMThreadManager Constructor", allDone_.getErrorCode());
    if (!mutex_.OK()) log->LogError(24, "CMThreadManager Constructor", mutex_.getErrorCode());
  }
}

CMThreadManager::~CMThreadManager() {
  if (ok_) {
    // No pending thread is started any more; those never started are finished.
    mutex_.get();
    maximum_ = 0;
    // kill() comes back through ThreadIsDone, which takes mutex_ and edits running_. So the loop
    // works on a copy and runs after the release.
    std::vector<CMThread*> toCancel = running_;
    finished_.insert(finished_.end(), pending_.begin(), pending_.end());
    pending_.clear();
    mutex_.release();
    for (CMThread* thread : toCancel) thread->kill();
    for (;;) {
      mutex_.get();
      const bool idle = running_.empty();
      mutex_.release();
      if (idle) break;
      allDone_.wait();
    }
  }
  // Deleting joins each started thread while mutex_ and allDone_ still exist, since a thread may
  // still be on its way out of ThreadIsDone.
  for (CMThread* thread : finished_) delete thread;
  for (CMThread* thread : pending_) delete thread;
}

bool CMThreadManager::removeFrom(std::vector<CMThread*>& list, CMThread* thread) {
  auto it = std::find(list.begin(), list.end(), thread);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

void CMThreadManager::startLocked(CMThread* thread) {
  running_.push_back(thread);
  if (!thread->start(this)) {
    removeFrom(running_, thread);
    finished_.push_back(thread);
  }
}

void CMThreadManager::startPendingLocked() {
  // A start that fails leaves no entry in running_, so the loop goes on to the next pending
  // thread.
  while (!pending_.empty() && running_.size() < maximum_) {
    CMThread* next = pending_.front();
    pending_.erase(pending_.begin());
    startLocked(next);
  }
}

// The manager takes over the thread and later deletes it, so it must come from new.
void CMThreadManager::executeNewThread(CMThread& thread) {
  if (!ok_) return;
  mutex_.get();
  allDone_.reset();
  if (running_.size() < maximum_)
    startLocked(&thread);
  else
    pending_.push_back(&thread);
  mutex_.release();
}

// Called by the ending thread and by kill(). With a maximum of 1 and threads 1, 2 and 3, the end
// of 1 starts 2 under the same lock, so allDone_ is posted only after 3 ends.
void CMThreadManager::ThreadIsDone(CMThread& thread) {
  thread.postDone();
  if (!ok_) return;
  mutex_.get();
  // A thread that was cancelled as it ended comes here twice; count it once.
  if (removeFrom(running_, &thread)) finished_.push_back(&thread);
  startPendingLocked();
  if (pending_.empty() && running_.empty()) allDone_.post();
  mutex_.release();
}

void CMThreadManager::waitForAllThreads() {
  if (!ok_) return;
  mutex_.get();
  // The lists decide, not the event: after a failed start allDone_ is still reset although nothing
  // is left to wait for.
  if (!running_.empty() || !pending_.empty()) {
    mutex_.release();
    allDone_.wait();
    return;
  }
  allDone_.reset();
  mutex_.release();
}

bool CMThreadManager::waitForAllThreads(std::chrono::steady_clock::time_point deadline) {
  if (!ok_) return true;
  for (;;) {
    mutex_.get();
    if (running_.empty() && pending_.empty()) {
      allDone_.reset();
      mutex_.release();
      return true;
    }
    mutex_.release();
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The wait is bounded so that the lists and the deadline are looked at again even if no post
    // arrives.
    allDone_.waitWithTimeout(1000);
  }
}

int CMThreadManager::runningCount() {
  mutex_.get();
  const int n = static_cast<int>(running_.size());
  mutex_.release();
  return n;
}

int CMThreadManager::pendingCount() {
  mutex_.get();
  const int n = static_cast<int>(pending_.size());
  mutex_.release();
  return n;
}

int CMThreadManager::finishedCount() {
  mutex_.get();
  const int n = static_cast<int>(finished_.size());
  mutex_.release();
  return n;
}

}  // namespace zvx
