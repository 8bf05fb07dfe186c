// CMEvent: an auto-reset binary event. CMMutex: a plain, non-recursive mutex
// with a hold count. Neither throws; a failed creation shows in OK().
#pragma once

#include <pthread.h>

#include <cstdint>

#include "zvx/runtime/memory_manager.h"

namespace zvx {

class CMEvent : public CMMemoryManager {
 public:
  CMEvent();
  ~CMEvent();
  CMEvent(const CMEvent&) = delete;
  CMEvent& operator=(const CMEvent&) = delete;

  void wait();
  // Waits until posted or until the whole second of the clock that lies
  // milliseconds / 1000 seconds after the current whole second; a post made
  // before the call ends it at once. 1 when signalled (and consumed), 0 when not.
  int waitWithTimeout(long milliseconds);
  void post();
  void reset();
  int OK() const { return ok_; }
  int getErrorCode() const { return static_cast<int>(errorCode_); }

 private:
  friend struct CMEventTestAccess;
  // Builds an event whose creation failed with the given POSIX error code.
  explicit CMEvent(uint32_t failedWith);

  pthread_cond_t condition_;
  pthread_mutex_t mutex_;
  uint32_t errorCode_ = 0;
  int32_t signalled_ = 0;
  uint32_t ok_ = 0;
};

class CMMutex : public CMMemoryManager {
 public:
  CMMutex();
  ~CMMutex();
  CMMutex(const CMMutex&) = delete;
  CMMutex& operator=(const CMMutex&) = delete;

  void get();
  void release();
  int OK() const { return ok_; }
  int getErrorCode() const { return static_cast<int>(errorCode_); }

 private:
  pthread_mutex_t mutex_;
  int32_t holdCount_ = 0;
  uint32_t ok_ = 1;
  uint32_t errorCode_ = 0;
};

}  // namespace zvx
