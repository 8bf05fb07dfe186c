/*
 * Checks ZBN_Mutex and ZBN_Condition with real threads, through return values, error codes and
 * trace lines. A post sets an event that a wait takes: by default one wait uses it up, while with
 * kManualReset it stays set until reset. waitWithTimeout gives 1 for a post and 0 otherwise, and
 * getError then tells a passed deadline (ETIMEDOUT) from a bad argument (EINVAL). Elapsed time is
 * measured with clockSeconds in whole seconds, and the bounds are chosen to hold with that
 * precision.
 */
#include "zbn/runtime/condition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "agf/ras1.h"
#include "zbn/runtime/mutex.h"

namespace zbn {
namespace {

int64_t clockSeconds() {
  BSS1_TIME now{};
  BSS1_GetTime(&now);
  return now.seconds;
}

TEST(Mutex, GuardsAndTraces) {
  agf::TraceCapture trace;
  ASSERT_EQ(RAS1_Configure("zbnamutx:flow"), 0);
  ZBN_Mutex mutex;
  EXPECT_EQ(mutex.getStatus(), 0);
  int counter = 0;
  auto add = [&] {
    // Two threads add 1000 each. An increment made without the lock could overwrite the other
    // thread's and leave the total below 2000.
    for (int i = 0; i < 1000; ++i) {
      mutex.get();
      ++counter;
      mutex.release();
    }
  };
  std::thread other(add);
  add();
  other.join();
  EXPECT_EQ(counter, 2000);
  EXPECT_TRUE(trace.contains("BSS1_InitializeLock() Call"));
  EXPECT_TRUE(trace.contains("BSS1_GetLock() Return"));
  EXPECT_TRUE(trace.contains("BSS1_ReleaseLock() Call"));
  RAS1_Configure("*:0x80");
}

TEST(Condition, PendingPostIsConsumedByTheNextWait) {
  ZBN_Condition condition;
  ASSERT_EQ(condition.getStatus(), 0);
  condition.post();
  condition.wait();  // returns at once
  EXPECT_EQ(condition.waitWithTimeout(0, 0), 0) << "the post was consumed";
}

TEST(Condition, PendingPostEndsALongTimedWaitAtOnce) {
  ZBN_Condition condition;
  // Posted while nobody waits (the waiter busy elsewhere): the next timed
  // wait takes it without waiting for its deadline, 100 seconds away.
  condition.post();
  const int64_t before = clockSeconds();
  EXPECT_EQ(condition.waitWithTimeout(100, 0), 1);
  // A wait that ran its full 100 seconds would move the whole-second count on by at least 100, so
  // a smaller difference proves an early return.
  EXPECT_LT(clockSeconds(), before + 100);
}

TEST(Condition, TwoPostsMakeOnePendingPost) {
  ZBN_Condition condition;
  condition.post();
  condition.post();
  EXPECT_EQ(condition.waitWithTimeout(5, 0), 1);
  const int64_t before = clockSeconds();
  EXPECT_EQ(condition.waitWithTimeout(1, 0), 0) << "the second wait blocks until its deadline";
  EXPECT_GE(clockSeconds(), before + 1);
  EXPECT_EQ(condition.getError(), ETIMEDOUT);
}

TEST(Condition, ResetDropsThePostAndTheWaitRunsToTheWholeSecondDeadline) {
  ZBN_Condition condition;
  condition.post();
  condition.reset();
  // Whole seconds suffice here: a start at 10.9 gives a deadline of 12.0, just 1.1 seconds away,
  // yet the check still compares 12 with 10 + 2.
  const int64_t start = clockSeconds();
  EXPECT_EQ(condition.waitWithTimeout(2, 0), 0);
  const int64_t end = clockSeconds();
  // The deadline is the start's whole second plus 2.
  EXPECT_GE(end, start + 2);
  EXPECT_EQ(condition.getError(), ETIMEDOUT);
}

TEST(Condition, ZeroSecondWaitReturnsWithoutWaiting) {
  ZBN_Condition condition;
  EXPECT_EQ(condition.waitWithTimeout(0, 0), 0);
  EXPECT_EQ(condition.getError(), ETIMEDOUT) << "the deadline had passed";
}

TEST(Condition, InvalidNanosecondsGiveZeroUnlessAPostIsPending) {
  ZBN_Condition condition;
  // 1000000000 is one more than the largest valid nanosecond part, 999999999.
  EXPECT_EQ(condition.waitWithTimeout(1, 1000000000), 0);
  EXPECT_EQ(condition.getError(), EINVAL);
  condition.post();
  // The same bad argument does no harm here, because the pending post is taken first.
  EXPECT_EQ(condition.waitWithTimeout(1, 1000000000), 1);
}

TEST(Condition, PostFromAnotherThreadEndsATimedWait) {
  ZBN_Condition condition;
  std::thread poster([&] {
    agf::sleepFor(std::chrono::milliseconds(300));
    condition.post();
  });
  // Long enough (a real minute at the tests' clock scale) for the poster to be scheduled.
  const int64_t start = clockSeconds();
  EXPECT_EQ(condition.waitWithTimeout(1200, 0), 1);
  EXPECT_LT(clockSeconds(), start + 1200);
  // The poster uses the condition by reference, so it must end before the condition is destroyed.
  poster.join();
}

// Several threads wait for one answer: one post wakes them all, timed or
// not, long before their deadline (10000 clock seconds), and the event stays
// set for later waits until it is reset.
TEST(Condition, AManualResetPostWakesEveryWaiterAndStaysSet) {
  ZBN_Condition condition(ZBN_Condition::kManualReset);
  std::atomic<int> woken{0};
  std::atomic<int> waiting{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 5; ++i) {
    waiters.emplace_back([&, i] {
      // Counted before the wait begins, so a count of 5 does not prove that all five are blocked.
      // A late one still finds the event set.
      ++waiting;
      if (i == 0) {
        condition.wait();
        ++woken;
      } else {
        // Adds 1 for a post and 0 for a timeout, so one missed wake-up leaves the total below 5.
        woken += condition.waitWithTimeout(10000, 0);
      }
    });
  }
  while (waiting.load() < 5) std::this_thread::yield();
  condition.post();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(woken.load(), 5) << "every waiter saw the post, none its deadline";
  EXPECT_EQ(condition.waitWithTimeout(10000, 0), 1) << "set until reset";
  condition.wait();
  condition.reset();
  EXPECT_EQ(condition.waitWithTimeout(0, 0), 0);
}

TEST(Condition, TraceLinesCarryTheResults) {
  agf::TraceCapture trace;
  ASSERT_EQ(RAS1_Configure("zbnacond:flow"), 0);
  {
    ZBN_Condition condition;
    condition.post();
    condition.wait();
    // The wait above has used up the post, so this one times out and yields the line with 110,
    // which is ETIMEDOUT on Linux.
    condition.waitWithTimeout(0, 0);
  }
  RAS1_Configure("*:0x80");
  for (const char* line :
       {"pthread_cond_init() Returns 0", "pthread_mutex_init() Returns 0", "pthread_mutex_lock() Returns 0",
        "pthread_cond_signal() Returns 0", "pthread_mutex_unlock() Returns 0",
        "pthread_cond_timedwait() Returns 110,eventSignalled=0", "pthread_mutex_unlock Returns 0"})
    EXPECT_TRUE(trace.contains(line)) << line << "\n" << trace.text();
}

}  // namespace
}  // namespace zbn
