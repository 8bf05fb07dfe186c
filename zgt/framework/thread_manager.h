// CMThreadManager: runs thread objects with at most a fixed number executing
// at once. Threads beyond that wait in a first-in first-out list and start one
// at a time as running threads finish. The manager owns every thread handed to
// it and deletes them when it is destroyed.
#pragma once

#include <atomic>
#include <cstdint>

#include "rw/ordcltn.h"
#include "zgt/framework/event.h"
#include "zgt/framework/memory_manager.h"
#include "zgt/framework/mutex.h"

namespace zgt {

class CM_Log;
class CMThread;

class CMThreadManager : public CMMemoryManager {
 public:
  // A maximum above 0 is used as given; otherwise the process's default: 20,
  // or "ZDW_MAX_TM_THREADS" when it is set and its value is not 0.
  CMThreadManager(const CM_Log* log, int maximum);
  CMThreadManager(const CMThreadManager&) = delete;
  CMThreadManager& operator=(const CMThreadManager&) = delete;
  virtual ~CMThreadManager();

  void executeNewThread(CMThread& thread);
  // Called by a thread of this manager when it finishes or is killed.
  void ThreadIsDone(CMThread& thread);
  void waitForAllThreads();
  // Kills every thread; the manager then accepts and starts nothing more.
  void killAllThreads();

  const CM_Log* getLog() const { return log_; }
  int OK() const { return ok_.load(); }
  // Read under the manager mutex.
  int32_t maximum() const;
  size_t runningCount() const;
  size_t waitingCount() const;
  size_t finishedCount() const;

  // The default maximum; 0 until a manager without a maximum of its own was built.
  static int32_t DefaultMaxExecutingThreads;

 private:
  // Starts the thread; on failure queues it at the end and lowers the maximum,
  // or (nothing running) returns false after killing all threads, with the
  // manager mutex released.
  bool startOrQueue(CMThread& thread);

  RWOrdered finished_;
  RWOrdered running_;
  RWOrdered waiting_;
  CMEvent allDone_;
  mutable CMMutex mutex_;
  int32_t maximum_ = 0;
  const CM_Log* log_ = nullptr;
  // Read without the mutex by executeNewThread and ThreadIsDone.
  std::atomic<int> ok_{0};
};

}  // namespace zgt
