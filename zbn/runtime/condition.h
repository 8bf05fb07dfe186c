// ZBN_Condition: an auto-reset event. A post wakes one waiter; a post that
// finds no waiter stays pending until the next wait consumes it. Timed waits
// end at an absolute deadline of the platform clock's current whole second
// plus the given seconds, so the clock's time scale applies.
//
// Made with kManualReset, it is an event that several threads wait for: a
// post wakes every waiter and stays set, so that later waits return at once,
// until reset; a waiter woken by a post returns even when a reset follows
// before it runs again.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace zbn {

class ZBN_Condition {
 public:
  enum Mode { kAutoReset, kManualReset };

  explicit ZBN_Condition(Mode mode = kAutoReset);
  ~ZBN_Condition();
  ZBN_Condition(const ZBN_Condition&) = delete;
  ZBN_Condition& operator=(const ZBN_Condition&) = delete;

  // Blocks until a post is pending, then consumes it.
  void wait();
  // 1 when a post was consumed before the deadline, else 0.
  int waitWithTimeout(int seconds, int nanoseconds);
  void post();
  // Drops a pending post.
  void reset();
  // 0 usable, 301 unusable.
  int getStatus() const { return status_; }
  // The result of the last initialisation call or timed wait.
  int getError() const { return error_; }

 private:
  int32_t status_ = 0;
  int32_t error_ = 0;
  pthread_cond_t condition_;
  pthread_mutex_t mutex_;
  const Mode mode_;
  int32_t eventSignalled_ = 0;  // guarded by mutex_
  uint32_t posts_ = 0;          // guarded by mutex_: posts so far (manual reset)
};

}  // namespace zbn
