// CMMutex: a POSIX mutex that its owner may take again (recursive by owner);
// CMMutexHandle holds one for a scope. While a thread holds any CMMutex it
// cannot be cancelled, so a cancelled thread never leaves one taken.
#pragma once

#include <pthread.h>

#include <atomic>

#include "zgt/framework/memory_manager.h"

namespace zgt {

class CMMutex : public CMMemoryManager {
 public:
  CMMutex();
  ~CMMutex() override;
  CMMutex(const CMMutex&) = delete;
  CMMutex& operator=(const CMMutex&) = delete;

  void get();
  void release();
  int OK() const { return ok_; }
  int getErrorCode() const { return errorCode_; }
  // True when the calling thread holds the mutex.
  bool isOwnedByCaller() const;

 private:
  pthread_mutex_t mutex_;
  // Read without the mutex by any thread; only the owner writes its own id.
  std::atomic<pthread_t> owner_{0};
  int count_ = 0;
  int ok_ = 1;
  int errorCode_ = 0;
  int savedCancelState_ = PTHREAD_CANCEL_ENABLE;
};

class CMMutexHandle : public CMMemoryManager {
 public:
  explicit CMMutexHandle(CMMutex& mutex) : mutex_(mutex) { mutex_.get(); }
  ~CMMutexHandle() override { mutex_.release(); }
  CMMutexHandle(const CMMutexHandle&) = delete;
  CMMutexHandle& operator=(const CMMutexHandle&) = delete;

 private:
  CMMutex& mutex_;
};

}  // namespace zgt
