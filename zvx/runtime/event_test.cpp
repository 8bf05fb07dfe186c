#include "zvx/runtime/event.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <thread>

#include "clock/clock.h"

namespace zvx {

struct CMEventTestAccess {
  static CMEvent* failed(uint32_t code) { return new CMEvent(code); }
};

namespace {

// The clock runs 100 times faster in this test program: a whole second of the
// clock passes in 10 ms.
const bool kFastClock = [] { return setenv("AGF_TIME_SCALE", "0.01", 1) == 0; }();

TEST(CMEvent, PostBeforeWaitIsKeptAndConsumed) {
  ASSERT_TRUE(kFastClock);
  CMEvent event;
  ASSERT_EQ(event.OK(), 1);
  event.post();
  event.post();
  event.wait();  // returns at once
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    event.wait();
    woke = true;
  });
  event.post();
  waiter.join();
  EXPECT_TRUE(woke);
}

TEST(CMEvent, ResetClearsAPost) {
  CMEvent event;
  event.post();
  event.reset();
  EXPECT_EQ(event.waitWithTimeout(0), 0);
}

TEST(CMEvent, TimedWaitBelowOneSecondReturnsAtOnce) {
  CMEvent event;
  // Had such a wait waited at all, a hundred of them would take a hundred clock seconds.
  const time_t before = agf::nowSeconds();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(event.waitWithTimeout(999), 0);
  EXPECT_LT(agf::nowSeconds(), before + 50);
}

TEST(CMEvent, PendingPostEndsATimedWaitAtOnce) {
  CMEvent event;
  // A post made while nobody waits (the waiter busy elsewhere) is consumed by
  // the next timed wait without waiting for its deadline, 100 seconds away.
  for (int i = 0; i < 10; ++i) {
    event.post();
    const time_t before = agf::nowSeconds();
    EXPECT_EQ(event.waitWithTimeout(100000), 1);
    EXPECT_LT(agf::nowSeconds(), before + 100);
  }
  EXPECT_EQ(event.waitWithTimeout(0), 0);  // consumed
  event.post();
  EXPECT_EQ(event.waitWithTimeout(999), 1);  // also when the deadline has passed
}

TEST(CMEvent, TimedWaitEndsOnPostFromAnotherThread) {
  CMEvent event;
  std::atomic<bool> released{false};
  std::thread poster([&] {
    // Posts until the waiter has been released (a post may land before the wait).
    while (!released) {
      event.post();
      agf::sleepFor(std::chrono::milliseconds(100));
    }
  });
  // Long enough (a real minute at the clock scale 0.01) for the poster to be scheduled.
  const time_t before = agf::nowSeconds();
  EXPECT_EQ(event.waitWithTimeout(6000000), 1);
  released = true;
  poster.join();
  EXPECT_LT(agf::nowSeconds(), before + 6000);
}

TEST(CMEvent, NotOKEventDoesNothing) {
  CMEvent* event = CMEventTestAccess::failed(12);
  EXPECT_EQ(event->OK(), 0);
  EXPECT_EQ(event->getErrorCode(), 12);
  event->post();
  event->wait();
  EXPECT_EQ(event->waitWithTimeout(5000), 0);
  event->reset();
  delete event;
}

TEST(CMMutex, HoldAndRelease) {
  CMMutex mutex;
  EXPECT_EQ(mutex.OK(), 1);
  EXPECT_EQ(mutex.getErrorCode(), 0);
  mutex.get();
  std::atomic<bool> got{false};
  std::thread other([&] {
    mutex.get();
    got = true;
    mutex.release();
  });
  mutex.release();
  other.join();
  EXPECT_TRUE(got);
}

}  // namespace
}  // namespace zvx
