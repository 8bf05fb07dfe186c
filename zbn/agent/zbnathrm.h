// ZBN_Thread_Manager: caps the managed threads that run at once. A thread
// started at the cap is parked and started, in parking order, on the thread
// that ends next. main waits on it for every managed thread, running or parked.
#pragma once

#include <cstdint>

#include "rw/ordcltn.h"
#include "zbn/agent/zbnacond.h"
#include "zbn/agent/zbnamutx.h"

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
  // Posts allThreadsFinished when both lists are empty; mgrLock held.
  void postIfIdle();

  int32_t status_ = 0;
  ZBN_Condition allThreadsFinished_;
  ZBN_Mutex mgrLock_;
  RWOrdered active_;
  RWOrdered parked_;
};

}  // namespace zbn
