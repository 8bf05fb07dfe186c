#include "zbn/runtime/thread_manager.h"

#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/logger.h"
#include "zbn/runtime/parameters.h"
#include "zbn/runtime/thread.h"

namespace zbn {

ZBN_Thread_Manager::ZBN_Thread_Manager() {
  if (allThreadsFinished_.getStatus() != 0) {
    status_ = 301;
    if (pLogger != nullptr)
      pLogger->logMessage("zbnathrm.001", 0, 0, 15, "ssis", "allThreadsFinished", "ZBN_Condition",
                          allThreadsFinished_.getStatus(), "ZBN_Thread_Manager");
  }
  if (mgrLock_.getStatus() != 0) {
    status_ = 301;
    if (pLogger != nullptr)
      pLogger->logMessage("zbnathrm.002", 0, 0, 15, "ssis", "mgrLock", "ZBN_Mutex", mgrLock_.getStatus(),
                          "ZBN_Thread_Manager");
  }
}

ZBN_Thread_Manager::~ZBN_Thread_Manager() {
  if (status_ == 0) {
    mgrLock_.get();
    while (!active_.isEmpty()) {
      auto* thread = static_cast<ZBN_Thread*>(active_.first());
      mgrLock_.release();
      thread->stop();  // removes it and starts the first parked thread, if any
      mgrLock_.get();
      // A thread that was not running any more (its own end is on its way)
      // is taken out here, so the loop ends.
      if (active_.first() == thread) active_.removeFirst();
    }
    mgrLock_.release();
    waitForAllThreads();
  }
  parked_.clear();
  active_.clear();
}

int ZBN_Thread_Manager::addThread(ZBN_Thread* thread) {
  if (status_ != 0) return 0;
  mgrLock_.get();
  allThreadsFinished_.reset();
  int result = 0;
  if (active_.contains(thread)) {
    result = 0;
  } else if (parked_.contains(thread)) {
    result = 2;  // parked once only
  } else if (pZBNAgent != nullptr && !startedByRunningThread() &&
             active_.entries() >= static_cast<unsigned>(pZBNAgent->getParms()->getMaxAgentCollectionThreads())) {
    parked_.append(thread);
    result = 2;
  } else {
    active_.append(thread);
  }
  mgrLock_.release();
  return result;
}

bool ZBN_Thread_Manager::startedByRunningThread() {
  ZBN_Thread* starter = ZBN_Thread::current();
  return starter != nullptr && active_.contains(starter);
}

void ZBN_Thread_Manager::removeThread(ZBN_Thread* thread) {
  if (status_ != 0) return;
  mgrLock_.get();
  active_.remove(thread);
  // The first parked thread takes the place, created from this thread. It is
  // created before mgrLock is released, so an object that is being destroyed
  // (removeParkedThread) is either still parked or already created.
  while (!parked_.isEmpty()) {
    auto* next = static_cast<ZBN_Thread*>(parked_.removeFirst());
    active_.append(next);
    if (next->createThread()) break;
    active_.remove(next);
  }
  postIfIdle();
  mgrLock_.release();
}

void ZBN_Thread_Manager::removeParkedThread(ZBN_Thread* thread) {
  if (status_ != 0) return;
  mgrLock_.get();
  if (parked_.remove(thread) != nullptr) postIfIdle();
  mgrLock_.release();
}

void ZBN_Thread_Manager::postIfIdle() {
  if (active_.isEmpty() && parked_.isEmpty()) allThreadsFinished_.post();
}

void ZBN_Thread_Manager::waitForAllThreads() {
  if (status_ != 0) return;
  mgrLock_.get();
  if (active_.isEmpty() && parked_.isEmpty()) {
    allThreadsFinished_.reset();
    mgrLock_.release();
    return;
  }
  mgrLock_.release();
  allThreadsFinished_.wait();
}

size_t ZBN_Thread_Manager::activeCount() {
  mgrLock_.get();
  const size_t n = active_.entries();
  mgrLock_.release();
  return n;
}

size_t ZBN_Thread_Manager::parkedCount() {
  mgrLock_.get();
  const size_t n = parked_.entries();
  mgrLock_.release();
  return n;
}

}  // namespace zbn
