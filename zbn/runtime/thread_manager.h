// ZBN_Thread_Manager: caps the managed threads that run at once. A thread
// started at the cap by an unmanaged thread is parked and started, in parking
// order, on the thread that ends next; one started by a running managed thread
// (a collector's dispatcher, a dispatcher's receiver) is admitted at once and
// counted, so that a broker's threads are never half started. main waits on it
// for every managed thread, running or parked.
#pragma once

#include <cstdint>

#include "rw/ordcltn.h"
#include "zbn/runtime/condition.h"
#include "zbn/runtime/mutex.h"

namespace zbn {

class ZBN_Thread;

class ZBN_Thread_Manager {
 public:
  ZBN_Thread_Manager();
  ~ZBN_Thread_Manager();
  ZBN_Thread_Manager(const ZBN_Thread_Manager&) = delete;
  ZBN_Thread_Manager& operator=(const ZBN_Thread_Manager&) = delete;

  // 0: the thread may be created now; 2: it was parked.
  int addThread(ZBN_Thread* thread);
  // A thread ended, was stopped or could not be created.
  void removeThread(ZBN_Thread* thread);
  // A parked thread object is being destroyed: it leaves the parked list.
  void removeParkedThread(ZBN_Thread* thread);
  // Blocks until no managed thread is left.
  void waitForAllThreads();
  int getStatus() const { return status_; }

  size_t activeCount();
  size_t parkedCount();

 private:
  // True when the calling thread is a managed thread that runs; mgrLock held.
  bool startedByRunningThread();
  // Posts allThreadsFinished when both lists are empty; mgrLock held.
  void postIfIdle();

  int32_t status_ = 0;
  ZBN_Condition allThreadsFinished_;
  ZBN_Mutex mgrLock_;
  RWOrdered active_;
  RWOrdered parked_;
};

}  // namespace zbn
