/*
 * Checks CMLock's nesting, upgrade, waking and stop rules, and LockHolder equality. Since the lock
 * is recursive per thread, whether it is free or blocked is probed from a second thread, mostly
 * with NoWait so that a wrong result fails instead of hanging. Tests that need waiters in place
 * first spin on queuedWaiters until the threads are queued, which makes the order of events
 * certain without sleeping.
 */
#include "zvx/runtime/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "zvx/runtime/exception_handler.h"

namespace zvx {
namespace {

// Spins (yielding) until the lock has the given number of queued threads.
void waitForQueue(CMLock& lock, std::size_t n) {
  while (lock.queuedWaiters() != n) std::this_thread::yield();
}

TEST(CMLock, ExclusiveNestingAndNoWait) {
  CMLock lock;
  ASSERT_EQ(lock.OK(), 1);
  EXPECT_EQ(lock.get(LockExclusive, WaitForLock), LockGranted);
  EXPECT_EQ(lock.get(LockExclusive, WaitForLock), LockGranted);
  lock.release(LockExclusive);
  // One of two levels is left, so another thread is still refused; the owner itself would simply
  // be granted a further level.
  std::thread([&] { EXPECT_EQ(lock.get(LockExclusive, NoWait), LockWouldBlock); }).join();
  lock.release(LockExclusive);
  std::thread([&] {
    EXPECT_EQ(lock.get(LockExclusive, NoWait), LockGranted);
    lock.release(LockExclusive);
  }).join();
}

TEST(CMLock, AllExclusiveLevelsAreGivenUpForAWaitAndTakenBack) {
  CMLock lock;
  lock.get(LockExclusive, WaitForLock);
  lock.get(LockExclusive, WaitForLock);
  // Both levels go at once and the count is kept by the caller, as the lock does not remember it.
  const uint32_t levels = lock.releaseExclusiveLevels();
  EXPECT_EQ(levels, 2u);
  std::thread([&] {
    EXPECT_EQ(lock.get(LockExclusive, NoWait), LockGranted) << "free while the holder waits";
    EXPECT_EQ(lock.releaseExclusiveLevels(), 1u);
  }).join();
  // Regaining takes one level and then sets the count to 2, so the single release below must leave
  // the lock held.
  lock.regainExclusiveLevels(levels);
  lock.release(LockExclusive);
  std::thread([&] { EXPECT_EQ(lock.get(LockExclusive, NoWait), LockWouldBlock) << "one level left"; }).join();
  lock.release(LockExclusive);
  std::thread([&] {
    EXPECT_EQ(lock.releaseExclusiveLevels(), 0u) << "a thread without the lock gives up nothing";
    EXPECT_EQ(lock.get(LockExclusive, NoWait), LockGranted);
    lock.release(LockExclusive);
  }).join();
}

TEST(CMLock, OwnerSharedRequestNestsInsideExclusive) {
  CMLock lock;
  lock.get(LockExclusive, WaitForLock);
  // A shared request by the exclusive owner raises the exclusive count from 1 to 2 and makes no
  // shared holder; release(LockShared) then lowers that same count.
  EXPECT_EQ(lock.get(LockShared, WaitForLock), LockGranted);
  lock.release(LockShared);
  lock.release(LockExclusive);
  std::thread([&] {
    EXPECT_EQ(lock.get(LockShared, NoWait), LockGranted);
    lock.release(LockShared);
  }).join();
}

TEST(CMLock, SoleSharedHolderUpgradesKeepingItsLevels) {
  CMLock lock;
  lock.get(LockShared, WaitForLock);
  lock.get(LockShared, WaitForLock);
  // The upgrade turns the 2 shared levels into exclusive ones and adds its own, 3 in all. After
  // two releases the lock is therefore still held, and only the third frees it.
  EXPECT_EQ(lock.get(LockExclusive, WaitForLock), LockGranted);
  lock.release(LockExclusive);
  lock.release(LockExclusive);
  std::thread([&] { EXPECT_EQ(lock.get(LockShared, NoWait), LockWouldBlock); }).join();
  lock.release(LockExclusive);
  std::thread([&] {
    EXPECT_EQ(lock.get(LockShared, NoWait), LockGranted);
    lock.release(LockAllLevels);
  }).join();
}

TEST(CMLock, UpgradeRefusedWhileOthersHoldShared) {
  CMLock lock;
  std::atomic<bool> held{false}, done{false};
  std::thread other([&] {
    lock.get(LockShared, WaitForLock);
    held = true;
    while (!done) std::this_thread::yield();
    lock.release(LockShared);
  });
  while (!held) std::this_thread::yield();
  lock.get(LockShared, WaitForLock);
  // With two shared holders the upgrade is refused at once, even with WaitForLock: two holders
  // each waiting for the other to leave would never finish.
  EXPECT_EQ(lock.get(LockExclusive, WaitForLock), LockUpgradeRefused);
  EXPECT_EQ(lock.get(LockExclusive, NoWait), LockUpgradeRefused);
  // The refusal leaves the caller's shared level in place, so it still has to be released.
  lock.release(LockShared);
  done = true;
  other.join();
}

TEST(CMLock, ReleaseRulesAndRequestTypeTwo) {
  CMLock lock;
  lock.release(LockExclusive);  // nobody holds it: no effect
  // As a request, LockAllLevels is treated as shared because only LockExclusive is tested for. The
  // next get raises the same holder to 2 levels, and release(LockAllLevels) drops both.
  EXPECT_EQ(lock.get(LockAllLevels, WaitForLock), LockGranted);  // shared
  lock.get(LockShared, WaitForLock);
  lock.release(LockAllLevels);
  std::thread([&] {
    EXPECT_EQ(lock.get(LockExclusive, NoWait), LockGranted);
    lock.release(LockExclusive);
  }).join();
}

// Queues n threads that each take the lock exclusively, in order, then lets the
// given release free the lock; returns the order in which they were granted.
template <class Release>
std::vector<int> grantOrderAfter(CMLock& lock, int n, Release release) {
  // The calling thread must already hold the lock; otherwise the first thread would be granted it
  // at once and the wait for a queue of 1 might never end.
  std::mutex orderMutex;
  std::vector<int> order;
  std::vector<std::thread> waiters;
  for (int i = 0; i < n; ++i) {
    waiters.emplace_back([&, i] {
      lock.get(LockExclusive, WaitForLock);
      {
        std::lock_guard<std::mutex> guard(orderMutex);
        // Recorded while the lock is still held, so the order of the entries is the order of the
        // grants.
        order.push_back(i);
      }
      lock.release(LockExclusive);
    });
    // Thread i must be queued before thread i + 1 starts, which makes queue position equal to i.
    waitForQueue(lock, static_cast<std::size_t>(i + 1));
  }
  release();
  for (auto& t : waiters) t.join();
  return order;
}

TEST(CMLock, ExclusiveReleaseWakesEveryQueuedWaiter) {
  CMLock lock;
  lock.get(LockExclusive, WaitForLock);
  const std::vector<int> order = grantOrderAfter(lock, 4, [&] { lock.release(LockExclusive); });
  // Only the number is checked: all four are woken together and compete, so their order is not
  // fixed.
  EXPECT_EQ(order.size(), 4u);  // every waiter was woken and competed
}

TEST(CMLock, LastSharedReleaseWakesOnlyTheOldestWaiter) {
  CMLock lock;
  lock.get(LockShared, WaitForLock);
  const std::vector<int> order = grantOrderAfter(lock, 3, [&] { lock.release(LockShared); });
  ASSERT_EQ(order.size(), 3u);
  // The shared release wakes thread 0 alone. Its own exclusive release then wakes the other two
  // together, so only the first place is certain.
  EXPECT_EQ(order.front(), 0);  // first in, first out
}

TEST(CMLock, ManyThreadsSerialise) {
  CMLock lock;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int n = 0; n < 300; ++n) {
        lock.get(LockExclusive, WaitForLock);
        lock.get(LockExclusive, WaitForLock);
        // The counter is a plain long guarded by nothing but the lock; a broken exclusion could
        // lose increments and end below 1800.
        ++counter;
        lock.release(LockExclusive);
        lock.release(LockExclusive);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 6 * 300);
}

TEST(LockHolder, EqualToAHolderOfTheSameThreadOnly) {
  const pthread_t self = pthread_self();
  pthread_t other{};
  std::thread([&] { other = pthread_self(); }).join();
  const LockHolder mine(self, 1);
  // The differing count, 3 against 1, shows that equality looks at the thread alone.
  const LockHolder sameThread(self, 3);
  const LockHolder otherThread(other, 1);
  const LockWaiter notAHolder;
  EXPECT_TRUE(mine.isEqual(&sameThread));
  EXPECT_FALSE(mine.isEqual(&otherThread));
  // The class is compared before the cast, so another kind of collectable is unequal and is never
  // read as a holder.
  EXPECT_FALSE(mine.isEqual(&notAHolder));
  EXPECT_FALSE(mine.isEqual(nullptr));
}

// A framework thread's wait that ends at the agent's stop: the waiter leaves
// the queue with LockRefusedByStop and holds nothing; once the agent stops a
// lock that is not free is refused at once, and a free one is still granted.
TEST(CMLock, AWaitUnlessStoppingEndsAtTheStopAndLeavesTheQueue) {
  MAGFExceptionHandler& errors = *MAGFExceptionHandler::Get();
  CMLock lock;
  lock.get(LockExclusive, WaitForLock);
  int waited = -1;
  std::thread waiter([&] { waited = lock.get(LockExclusive, WaitUnlessStopping); });
  // The stop must find the thread already queued; set earlier, it would be refused on entry and
  // the timed wait would go untested.
  waitForQueue(lock, 1);
  errors.SetShutdown();
  // The waiter looks for the stop once per 1000 ms slice, so this join can take about a second. It
  // also makes reading waited safe.
  waiter.join();
  EXPECT_EQ(waited, LockRefusedByStop);
  EXPECT_EQ(lock.queuedWaiters(), 0u);
  std::thread([&] { EXPECT_EQ(lock.get(LockExclusive, WaitUnlessStopping), LockRefusedByStop); }).join();
  lock.release(LockExclusive);
  std::thread([&] {
    // The stop is looked at only when the lock is blocked, so a free lock is granted even now.
    EXPECT_EQ(lock.get(LockExclusive, WaitUnlessStopping), LockGranted);
    lock.release(LockExclusive);
  }).join();
  errors.InitSignals();
}

}  // namespace
}  // namespace zvx
