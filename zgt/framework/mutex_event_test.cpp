// Events wait on whole seconds of the platform clock: this program runs with
// a fast clock (AGF_TIME_SCALE).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "clock/clock.h"
#include "zgt/framework/event.h"
#include "zgt/framework/mutex.h"
#include "zgt/framework/testing/test_environment.h"

namespace zgt {
namespace {

TEST(CMMutex, ThreeGetsNeedThreeReleases) {
  testing::runWithWatchdog("mutex", 60, [] {
    CMMutex mutex;
    std::atomic<int> step{0};
    std::atomic<bool> otherHas{false};
    std::thread owner([&] {
      for (int i = 0; i < 3; ++i) mutex.get();
      step = 1;
      for (int i = 0; i < 3; ++i) {
        mutex.release();
        if (i < 2) {
          std::this_thread::yield();
          EXPECT_FALSE(otherHas.load()) << i;
        }
      }
    });
    std::thread other([&] {
      testing::waitUntil([&] { return step == 1; });
      CMMutexHandle hold(mutex);
      otherHas = true;
    });
    owner.join();
    other.join();
    EXPECT_TRUE(otherHas);
  });
}

TEST(CMEvent, PostBeforeWaitAndReset) {
  testing::runWithWatchdog("event", 60, [] {
    CMEvent event;
    EXPECT_TRUE(event.OK());
    EXPECT_EQ(event.isA(), 32751);
    event.post();
    event.post();
    event.wait();  // returns at once; two posts count as one
    EXPECT_EQ(event.waitWithTimeout(1000), 0);
    event.post();
    event.reset();
    EXPECT_EQ(event.waitWithTimeout(1000), 0);
  });
}

TEST(CMEvent, PendingPostEndsALongTimedWaitAtOnce) {
  testing::runWithWatchdog("pending post", 60, [] {
    CMEvent event;
    // Posted while nobody waits: the next timed wait takes it without waiting
    // for its deadline, 100 clock seconds away.
    event.post();
    const auto before = agf::now();
    EXPECT_EQ(event.waitWithTimeout(100000), 1);
    EXPECT_LT(agf::now() - before, std::chrono::seconds(100));
  });
}

TEST(CMEvent, TimedWaitLengthFollowsTheWholeSecondRule) {
  // The length is reckoned from the clock time the wait begins, so the rule
  // is checked exactly, whatever the machine's speed.
  using std::chrono::milliseconds;
  const auto second = std::chrono::system_clock::from_time_t(1700000000);
  struct Case {
    milliseconds into;  // how far into its second the wait begins
    long asked;
    milliseconds length;
  };
  const Case cases[] = {
      {milliseconds(0), 3000, milliseconds(3000)},   {milliseconds(700), 3000, milliseconds(2300)},
      {milliseconds(999), 3000, milliseconds(2001)}, {milliseconds(300), 3999, milliseconds(2700)},
      {milliseconds(0), 1000, milliseconds(1000)},   {milliseconds(999), 1500, milliseconds(1)},
      {milliseconds(0), 999, milliseconds(0)},       {milliseconds(300), 500, milliseconds(0)},
      {milliseconds(0), 0, milliseconds(0)},         {milliseconds(500), -2000, milliseconds(0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(timedWaitLength(second + c.into, c.asked), c.length)
        << c.asked << " ms begun " << c.into.count() << " ms into a second";
  }
}

TEST(CMEvent, TimedWaitRules) {
  testing::runWithWatchdog("timed wait", 60, [] {
    CMEvent event;
    // Under a second does not wait at all: had it waited, a hundred such waits
    // would take fifty clock seconds.
    auto before = agf::now();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(event.waitWithTimeout(500), 0);
    EXPECT_LT(agf::now() - before, std::chrono::seconds(25));
    // With no post, 3000 ms ends by the time-out (0), not before two clock
    // seconds; its length is the rule's (above), however late this thread
    // is scheduled again.
    before = agf::now();
    EXPECT_EQ(event.waitWithTimeout(3000), 0);
    EXPECT_GE(agf::now() - before, std::chrono::seconds(2));
    // A post during the wait gives 1 and clears the flag; so does one before it.
    // The poster is given a real minute (the clock scale is 0.1) to be scheduled.
    std::thread poster([&] { event.post(); });
    EXPECT_EQ(event.waitWithTimeout(600000), 1);
    poster.join();
    EXPECT_EQ(event.waitWithTimeout(500), 0);
    event.post();
    EXPECT_EQ(event.waitWithTimeout(500), 1);
  });
}

}  // namespace
}  // namespace zgt
