// CMEvent: an auto-reset event: one post releases one wait; a post before the
// wait is kept (several count as one).
#pragma once

#include <pthread.h>

#include <chrono>

#include "zgt/framework/collectable.h"

namespace zgt {

// How long a timed wait of these milliseconds begun at this clock time waits
// at most: to the whole second of the clock at or below now, plus
// milliseconds / 1000 whole seconds; zero under 1000 ms.
std::chrono::nanoseconds timedWaitLength(std::chrono::system_clock::time_point now, long milliseconds);

class CMEvent : public CMCollectable {
  RWDECLARE_COLLECTABLE(CMEvent)

 public:
  CMEvent();
  // A copy is a new event of its own, not posted.
  CMEvent(const CMEvent&);
  CMEvent& operator=(const CMEvent&) = delete;
  ~CMEvent() override;

  virtual void wait();
  virtual void post();
  virtual void reset();
  // Waits until posted or until the deadline: now in whole seconds of the
  // platform clock plus milliseconds / 1000 (so under 1000 ms it does not
  // wait). 1 when the event was posted (the flag is then cleared), else 0.
  virtual int waitWithTimeout(long milliseconds);

  int OK() const { return ok_; }
  int getErrorCode() const { return errorCode_; }

 private:
  void init();

  pthread_cond_t condition_;
  pthread_mutex_t mutex_;
  int errorCode_ = 0;
  int posted_ = 0;
  int ok_ = 0;
};

}  // namespace zgt
