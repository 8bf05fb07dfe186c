/*
 * Runs real threads to check how a thread object goes from waiting to run to completed, and what
 * it leaves behind. The bodies report through their result, their parameter block or an atomic
 * flag. Tests that look at the thread table build an environment first and expect the finished or
 * killed thread to be gone from it.
 */
#include "agf/ras1.h"
#include "zgt/framework/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "zgt/framework/event.h"
#include "zgt/framework/lock.h"
#include "zgt/framework/recoverable_thread.h"
#include "zgt/framework/testing/test_environment.h"

namespace zgt {
namespace {

int returnFive(void*, CMThread*) { return 5; }

TEST(CMThread, FinishedThreadHasResultAndCompletedState) {
  testing::runWithWatchdog("thread result", 60, [] {
    CMThread thread(returnFive, nullptr, 0);
    EXPECT_EQ(thread.getState(), CMThread::WaitingToRun);
    thread.waitForThreadToFinish();  // never started: returns at once
    ASSERT_EQ(thread.start(nullptr), 1);
    thread.waitForThreadToFinish();
    EXPECT_EQ(thread.getResult(), 5);
    EXPECT_EQ(thread.getState(), CMThread::Completed);
    EXPECT_STREQ(CMThread::stateName(thread.getState()), "Completed");
    EXPECT_EQ(thread.isRunning(), 0);
    // Killing a thread that has already completed gives 0 and leaves its state as it was.
    EXPECT_EQ(thread.kill(), 0);
    EXPECT_EQ(thread.getState(), CMThread::Completed);
  });
}

TEST(CMThread, StateNames) {
  const char* names[] = {"Waiting to run", "Running", "Paused", "Waiting for lock", "Waiting for event",
                         "WaitingForSQLRequest", "Suspended", "Completed"};
  // The array is in the order of the state values, so its index is the number passed in; 8 and -1
  // lie just outside on either side.
  for (int state = 0; state < 8; ++state) EXPECT_STREQ(CMThread::stateName(state), names[state]) << state;
  EXPECT_STREQ(CMThread::stateName(8), "Unknown");
  EXPECT_STREQ(CMThread::stateName(-1), "Unknown");
}

// What the thread body saw: the first 16 bytes of its block and the block's address.
struct Seen {
  unsigned char bytes[16];
  void* pointer;
};

int copyParameters(void* parameters, CMThread* thread) {
  // Bytes 8 to 15 of the block hold the address of the Seen object, put there by the test, so the
  // body finds its output place inside the data being checked.
  auto* seen = *static_cast<Seen**>(static_cast<void*>(static_cast<char*>(parameters) + 8));
  std::memcpy(seen->bytes, parameters, 16);
  seen->pointer = thread->getParameters();
  return 0;
}

TEST(CMThread, ParameterBlockIsCopiedWithLengthAndSharedWithout) {
  testing::runWithWatchdog("parameter copy", 60, [] {
    Seen seen{};
    unsigned char block[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    Seen* target = &seen;
    std::memcpy(block + 8, &target, sizeof target);
    CMThread copied(copyParameters, block, 16);
    EXPECT_NE(copied.getParameters(), static_cast<void*>(block));
    block[0] = 99;  // changes after construction do not reach the copy
    ASSERT_EQ(copied.start(nullptr), 1);
    copied.waitForThreadToFinish();
    EXPECT_EQ(seen.bytes[0], 1);
    EXPECT_EQ(seen.bytes[7], 8);
    EXPECT_NE(seen.pointer, static_cast<void*>(block));

    // Length 0 hands over the caller's own pointer, so the 99 written above is what this body
    // reads.
    CMThread shared(copyParameters, block, 0);
    EXPECT_EQ(shared.getParameters(), static_cast<void*>(block));
    ASSERT_EQ(shared.start(nullptr), 1);
    shared.waitForThreadToFinish();
    EXPECT_EQ(seen.bytes[0], 99);
    EXPECT_EQ(seen.pointer, static_cast<void*>(block));
  });
}

struct Blocked {
  CMLock* lock;
  CMEvent* forever;
  std::atomic<bool> holding{false};
};

int holdLockAndWait(void* parameters, CMThread*) {
  auto* blocked = static_cast<Blocked*>(parameters);
  blocked->lock->get(LockExclusive, LockWait);
  // Set only once the lock is held, so a test that sees it can kill the thread knowing there is a
  // lock to free.
  blocked->holding = true;
  // Nothing posts this event, so the thread can end only by being killed.
  blocked->forever->wait();
  return 0;
}

TEST(CMThread, KilledThreadFreesItsLocksAndLeavesTheTable) {
  testing::runWithWatchdog("kill", 60, [] {
    testing::TestEnvironment environment;
    CMLock lock("killed");
    CMEvent forever;
    Blocked blocked{&lock, &forever};
    CMRecoverableThread thread(holdLockAndWait, &blocked, 0);
    ASSERT_EQ(thread.start(nullptr), 1);
    testing::waitUntil([&] { return blocked.holding.load(); });
    EXPECT_EQ(environment.getThreadTable().entries(), 1);
    EXPECT_EQ(thread.kill(), 1);
    EXPECT_EQ(thread.getState(), CMThread::Completed);
    EXPECT_EQ(thread.isRunning(), 0);
    EXPECT_EQ(environment.getThreadTable().entries(), 0);
    EXPECT_EQ(lock.exclusiveCount(), 0);
    // With LockNoWait a lock that was still held would show up as a failed request instead of a
    // hanging test.
    EXPECT_EQ(lock.get(LockExclusive, LockNoWait), 0);
    lock.release(LockExclusive);
  });
}

// The raise leaves the body, so the 1 is not returned; the trace text expected below names
// callThreadEP as the place that catches it.
int failInBody(void*, CMThread*) {
  CMRaise(CMException(CM_DEADLOCK_AVERTED, 1, 0));
  return 1;
}

TEST(CMRecoverableThread, RaiseInBodyMarksThreadFailedAndDeregisters) {
  testing::runWithWatchdog("failed thread", 60, [] {
    testing::TestEnvironment environment;
    agf::TraceCapture trace;
    CMRecoverableThread thread(failInBody, nullptr, 0);
    ASSERT_EQ(thread.start(nullptr), 1);
    thread.waitForThreadToFinish();
    EXPECT_EQ(thread.threadFailed(), 1);
    EXPECT_EQ(thread.getState(), CMThread::Completed);
    EXPECT_EQ(environment.getThreadTable().entries(), 0);
    EXPECT_TRUE(trace.contains("Deadlock condition averted Exception caught in Unit ZDWCCMRT  Function "
                               "CMRecoverableThread::callThreadEP"));
  });
}

TEST(CMThread, ThreadDumpShowsStateAndHeldLocks) {
  testing::TestEnvironment environment;
  CMLock held("held");
  testing::runInRegion([&] {
    held.get(LockExclusive, LockWait);
    agf::TraceCapture trace;
    CMRecoverableThread* thread = environment.findThread();
    // The qualified call picks the base class's dump even if the derived class has its own.
    thread->CMThread::diagDump();
    char first[128];
    std::snprintf(first, sizeof first, "   CMThread at %p   Thread id %lx  Current State Running",
                  static_cast<const void*>(thread), *thread->getThreadId());
    char lockLine[128];
    std::snprintf(lockLine, sizeof lockLine, "      CMLock at %p  Lock name = held", static_cast<const void*>(&held));
    char ownerLine[128];
    std::snprintf(ownerLine, sizeof ownerLine, "      Lock is held exclusively by threadid %lx", *thread->getThreadId());
    EXPECT_EQ(trace.text(), std::string(first) + "\n   Dump of locks held follows\n   The following lock is held exclusively\n" +
                                lockLine + "\n" + ownerLine + "\n");
    held.release(LockExclusive);
  });
}

}  // namespace
}  // namespace zgt
