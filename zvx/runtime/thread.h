// CMThread: one thread of the agent with a done event. CMThreadManager: runs
// at most a given number of threads at once, queues the rest, and lets its
// owner wait until every thread has finished.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "rw/collect.h"
#include "zvx/runtime/event.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

class CMThreadManager;
class Log;

class CMThread : public CMMemoryManager, public RWCollectable {
  RWDECLARE_COLLECTABLE(CMThread)

 public:
  using EntryFunction = int (*)(void*);

  // As the factory makes it: only its done event, no entry function, not
  // running, no argument.
  CMThread() : CMThread(nullptr, nullptr, 0) {}
  // With a non-zero length the thread keeps a private copy of the argument
  // block; with 0 it passes the caller's pointer.
  CMThread(EntryFunction entry, void* argument, int length);
  ~CMThread() override;
  CMThread& operator=(const CMThread&) = delete;

  int start(CMThreadManager* manager);
  int kill();
  void callThreadEP();
  void waitForThreadToFinish();
  void postDone() { done_.post(); }

  int result() const { return result_.load(); }
  int running() const { return running_.load(); }
  void* argument() const { return argument_; }

 private:
  friend class CMThreadManager;
  // For copy(): the same entry function and argument pointer, not running,
  // not owning the argument block.
  CMThread(const CMThread& other);
  // Creates the POSIX thread; replaceable by tests to simulate a failure.
  virtual int createThread(pthread_t* id);
  void reap();

  EntryFunction entry_;
  std::atomic<int32_t> result_{0};
  void* argument_;
  int32_t argumentLength_;
  int32_t ownsArgument_ = 0;
  std::atomic<int32_t> running_{0};
  CMEvent done_;
  pthread_t id_{};
  bool joinable_ = false;
  CMThreadManager* manager_ = nullptr;
};

void* ThreadDispatcher(void* thread);

class CMThreadManager : public CMMemoryManager {
 public:
  CMThreadManager(Log* log, int maximum);
  ~CMThreadManager();
  CMThreadManager(const CMThreadManager&) = delete;
  CMThreadManager& operator=(const CMThreadManager&) = delete;

  void executeNewThread(CMThread& thread);
  void ThreadIsDone(CMThread& thread);
  void waitForAllThreads();
  // As waitForAllThreads, until the real deadline; false when a thread still
  // runs then.
  bool waitForAllThreads(std::chrono::steady_clock::time_point deadline);
  Log* getLog() const { return log_; }
  int OK() const { return ok_; }

  // Sizes of the three lists (diagnostics and tests).
  int runningCount();
  int pendingCount();
  int finishedCount();

 private:
  static bool removeFrom(std::vector<CMThread*>& list, CMThread* thread);
  // Starts the thread with this manager; a thread that fails to start is
  // moved to the finished list so that nobody waits for it.
  void startLocked(CMThread* thread);
  void startPendingLocked();

  std::vector<CMThread*> finished_;
  std::vector<CMThread*> running_;
  std::vector<CMThread*> pending_;
  CMEvent allDone_;
  CMMutex mutex_;
  uint32_t maximum_ = 0;
  Log* log_ = nullptr;
  uint32_t ok_ = 0;
};

}  // namespace zvx
