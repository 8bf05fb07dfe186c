// ZBN_Thread: one operating-system thread of the broker agent around the
// virtual run. It has a wake-up channel (notify, waitForNotify), signals its
// end (waitForThreadToFinish) and is admitted, parked or started later by the
// agent's thread manager when one existed at its construction.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "rw/collect.h"
#include "zbn/runtime/condition.h"

namespace zbn {

class ZBN_Thread_Manager;

class ZBN_Thread : public RWCollectable {
  RWDECLARE_COLLECTABLE(ZBN_Thread)

 public:
  // Status words.
  static constexpr int kNotRunning = 0;
  static constexpr int kRunning = 1;
  static constexpr int kUnusable = 301;
  static constexpr int kCreateFailed = 302;

  ZBN_Thread();
  ~ZBN_Thread() override;
  ZBN_Thread(const ZBN_Thread&) = delete;
  ZBN_Thread& operator=(const ZBN_Thread&) = delete;

  // Starts the thread, parks it at the manager's cap, or refuses (see getStatus).
  void start();
  // Cancels a running thread (used by the manager's destructor).
  void stop();
  // Makes a finished object startable again.
  void reset();
  void notify();
  // 1 when woken by notify, 0 when the time ran out (deadline: the current
  // whole second plus seconds, with nanoseconds as its fraction).
  int waitForNotify(int seconds, int nanoseconds);
  void waitForNotify();
  // Returns once the thread has finished (at once when it was not started).
  void waitForThreadToFinish();
  int getStatus() const { return status_.load(); }
  int getError() const { return error_.load(); }
  // The thread that last created this object's thread.
  pthread_t getStarterId() const { return starterId_.load(); }

  virtual void run() {}

  // The managed thread object whose run is on the calling thread; null on
  // any other thread.
  static ZBN_Thread* current();

  static void* dispatchThread(void* object);
  void callRun();

 private:
  friend class ZBN_Thread_Manager;
  // Creates the operating-system thread of an admitted object; false when
  // that failed (status 302). Nothing when the object already runs.
  bool createThread();

  std::atomic<pthread_t> threadId_{};
  std::atomic<int32_t> status_{kNotRunning};
  std::atomic<int32_t> error_{0};
  std::atomic<pthread_t> starterId_{};
  ZBN_Thread_Manager* threadManager_ = nullptr;
  ZBN_Condition threadFinished_;
  ZBN_Condition threadNotify_;
  // True from a successful creation until a waiter has consumed the end post:
  // the thread may touch the object until it has posted threadFinished_.
  std::atomic<bool> finishOutstanding_{false};
};

}  // namespace zbn
