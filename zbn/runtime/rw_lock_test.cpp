/*
 * Drives ZBN_Lock from several threads and checks the codes that get returns together with the
 * lines the lock traces. The trace also serves as the synchronisation: a test that needs a thread
 * to be queued waits for its "waiting for lock" line before it goes on. What the lock would grant
 * to others is probed with a no-wait request from a short-lived thread, because a request on the
 * test's own thread could be granted as a re-entry. The last test drops the trace and the fixed
 * order and checks mutual exclusion under contention.
 */
#include "zbn/runtime/rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "agf/ras1.h"

namespace zbn {
namespace {

// Lock tests watch the lock's trace to know when a request waits.
class LockMatrix : public ::testing::Test {
 protected:
  // Without flow tracing for zbnalock the lock's lines would be missing, and every count and
  // waitFor on them would fail.
  void SetUp() override { ASSERT_EQ(RAS1_Configure("*:0x80,zbnalock:flow"), 0); }
  void TearDown() override { RAS1_Configure("*:0x80"); }

  // Compares the whole text and counts over the whole test so far, so a second waiter is awaited
  // with n = 2, not 1.
  size_t count(const std::string& text) const {
    size_t n = 0;
    for (const agf::TraceRecord& r : trace_.records())
      if (r.text == text) ++n;
    return n;
  }
  // Waits (real time, bounded) until the trace has n lines with the text.
  bool waitFor(const std::string& text, size_t n) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (count(text) < n) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // The result of one request made on another thread (which releases nothing).
  static int tryOnOtherThread(ZBN_Lock& lock, _LockRequestType request) {
    // -1 is none of get's codes, so it cannot pass for an answer.
    int result = -1;
    std::thread other([&] {
      result = lock.get(request, ZBN_LOCK_NO_WAIT);
      // A granted probe is given back on the thread that got it, so the lock is left as it was
      // found.
      if (result == 0) lock.release(request);
    });
    other.join();
    return result;
  }

  // Declared before lock_, so it is constructed first and destroyed last, and outlives the lock it
  // watches.
  agf::TraceCapture trace_;
  ZBN_Lock lock_;
};

TEST_F(LockMatrix, SharedTwiceThenExclusiveAloneNeedsThreeReleases) {
  ASSERT_EQ(lock_.get(ZBN_LOCK_SHARED, ZBN_LOCK_WAIT), 0);
  ASSERT_EQ(lock_.get(ZBN_LOCK_SHARED, ZBN_LOCK_WAIT), 0);
  EXPECT_EQ(lock_.get(ZBN_LOCK_EXCLUSIVE, ZBN_LOCK_WAIT), 0);
  EXPECT_EQ(count("Get exclusive lock OK -- shared converted to exclusive"), 1u);
  // The two shared holds carry over into the exclusive one: 2 + 1 = 3. The probe before each
  // release still gets 4, even with one hold left.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tryOnOtherThread(lock_, ZBN_LOCK_SHARED), 4) << i;
    lock_.release(ZBN_LOCK_EXCLUSIVE);
  }
  EXPECT_EQ(tryOnOtherThread(lock_, ZBN_LOCK_EXCLUSIVE), 0);
}

TEST_F(LockMatrix, UpgradeWithOtherSharedHoldersIsRefusedAndKeepsTheHolds) {
  std::atomic<bool> release{false};
  std::atomic<bool> holding{false};
  std::thread other([&] {
    lock_.get(ZBN_LOCK_SHARED, ZBN_LOCK_WAIT);
    holding = true;
    while (!release) std::this_thread::yield();
    lock_.release(ZBN_LOCK_SHARED);
  });
  while (!holding) std::this_thread::yield();
  ASSERT_EQ(lock_.get(ZBN_LOCK_SHARED, ZBN_LOCK_WAIT), 0);
  // Refused at once although the request may wait: two shared holders each waiting for the other
  // to leave would never finish.
  EXPECT_EQ(lock_.get(ZBN_LOCK_EXCLUSIVE, ZBN_LOCK_WAIT), 5);
  EXPECT_EQ(count("Get exclusive lock failed -- more than one shared owner"), 1u);
  EXPECT_EQ(tryOnOtherThread(lock_, ZBN_LOCK_EXCLUSIVE), 4) << "both still hold it shared";
  EXPECT_EQ(tryOnOtherThread(lock_, ZBN_LOCK_SHARED), 0);
  release = true;
  other.join();
  EXPECT_EQ(lock_.get(ZBN_LOCK_EXCLUSIVE, ZBN_LOCK_WAIT), 0) << "now the sole holder";
  // The earlier shared hold was converted along with the new request, so one exclusive release
  // would leave a hold behind.
  lock_.release(ZBN_LOCK_ALL);
  EXPECT_EQ(tryOnOtherThread(lock_, ZBN_LOCK_EXCLUSIVE), 0);
}

TEST_F(LockMatrix, AReaderWaitsForTheWritersLastRelease) {
  ASSERT_EQ(lock_.get(ZBN_LOCK_EXCLUSIVE, ZBN_LOCK_WAIT), 0);
  ASSERT_EQ(lock_.get(ZBN_LOCK_SHARED, ZBN_LOCK_WAIT), 0) << "the owner's re-entry, whatever the kind";
  EXPECT_EQ(count("Get exclusive lock OK -- already owned by this thread"), 1u);
  EXPECT_EQ(tryOnOtherThread(lock_, ZBN_LOCK_SHARED), 4);
  EXPECT_EQ(count("Get lock failed -- currently held and requester does not want wait"), 1u);
  std::atomic<int> granted{-1};
  std::thread reader([&] {
    granted = lock_.get(ZBN_LOCK_SHARED, ZBN_LOCK_WAIT);
    lock_.release(ZBN_LOCK_SHARED);
  });
  // The reader must be queued before the first release, or the -1 below could merely mean that it
  // had not asked yet.
  ASSERT_TRUE(waitFor("Get lock waiting for lock", 1));
  lock_.release(ZBN_LOCK_EXCLUSIVE);
  EXPECT_EQ(granted.load(), -1) << "one hold is left";
  lock_.release(ZBN_LOCK_EXCLUSIVE);
  reader.join();
  EXPECT_EQ(granted.load(), 0);
}

TEST_F(LockMatrix, ReadersOvertakeAWaitingWriter) {
  ASSERT_EQ(lock_.get(ZBN_LOCK_SHARED, ZBN_LOCK_WAIT), 0);  // T1
  std::atomic<int> writer{-1};
  std::thread t2([&] {
    writer = lock_.get(ZBN_LOCK_EXCLUSIVE, ZBN_LOCK_WAIT);
    lock_.release(ZBN_LOCK_EXCLUSIVE);
  });
  ASSERT_TRUE(waitFor("Get lock waiting for lock", 1));
  std::atomic<bool> t3Holding{false}, t3Release{false};
  std::thread t3([&] {
    // Not waiting is what proves the overtaking: a reader queued behind the writer would get 4
    // here.
    EXPECT_EQ(lock_.get(ZBN_LOCK_SHARED, ZBN_LOCK_NO_WAIT), 0) << "granted at once";
    t3Holding = true;
    while (!t3Release) std::this_thread::yield();
    lock_.release(ZBN_LOCK_SHARED);
  });
  while (!t3Holding) std::this_thread::yield();
  lock_.release(ZBN_LOCK_SHARED);  // T1 done; T3 still holds
  EXPECT_EQ(writer.load(), -1);
  t3Release = true;
  t3.join();
  t2.join();
  EXPECT_EQ(writer.load(), 0);
}

TEST_F(LockMatrix, ReleaseOfKindTwoDropsEveryHold) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(lock_.get(ZBN_LOCK_EXCLUSIVE, ZBN_LOCK_WAIT), 0);
  lock_.release(ZBN_LOCK_ALL);
  EXPECT_EQ(tryOnOtherThread(lock_, ZBN_LOCK_EXCLUSIVE), 0) << "free at once";

  for (int i = 0; i < 3; ++i) ASSERT_EQ(lock_.get(ZBN_LOCK_SHARED, ZBN_LOCK_WAIT), 0);
  // The first request creates the holder record and the other two increment it, hence 2 lines for
  // 3 requests.
  EXPECT_EQ(count("Get shared lock OK -- existing shared holder count incremented"), 2u);
  lock_.release(ZBN_LOCK_ALL);
  EXPECT_EQ(tryOnOtherThread(lock_, ZBN_LOCK_EXCLUSIVE), 0) << "the record went";
}

TEST_F(LockMatrix, AnExclusiveReleaseOfASharedHolderChangesNothing) {
  ASSERT_EQ(lock_.get(ZBN_LOCK_SHARED, ZBN_LOCK_WAIT), 0);
  lock_.release(ZBN_LOCK_EXCLUSIVE);
  EXPECT_EQ(count("Release exclusive lock failed -- not held exclusive"), 1u);
  EXPECT_EQ(tryOnOtherThread(lock_, ZBN_LOCK_EXCLUSIVE), 4) << "still held shared";
  lock_.release(ZBN_LOCK_SHARED);
  EXPECT_EQ(tryOnOtherThread(lock_, ZBN_LOCK_EXCLUSIVE), 0);
}

TEST_F(LockMatrix, AnExclusiveReleaseWakesEveryWaiter) {
  ASSERT_EQ(lock_.get(ZBN_LOCK_EXCLUSIVE, ZBN_LOCK_WAIT), 0);
  std::atomic<int> order{0};
  std::atomic<int> readerTurn{0}, writerTurn{0};
  std::thread reader([&] {
    EXPECT_EQ(lock_.get(ZBN_LOCK_SHARED, ZBN_LOCK_WAIT), 0);
    readerTurn = ++order;
    lock_.release(ZBN_LOCK_SHARED);
  });
  // Starting the writer only after this fixes the queue order as reader, then writer.
  ASSERT_TRUE(waitFor("Get lock waiting for lock", 1));
  std::thread writer([&] {
    EXPECT_EQ(lock_.get(ZBN_LOCK_EXCLUSIVE, ZBN_LOCK_WAIT), 0);
    writerTurn = ++order;
    lock_.release(ZBN_LOCK_EXCLUSIVE);
  });
  ASSERT_TRUE(waitFor("Get lock waiting for lock", 2));
  lock_.release(ZBN_LOCK_EXCLUSIVE);
  reader.join();
  writer.join();
  // A lower bound, since a woken waiter that finds the lock taken again may have to wait once
  // more.
  EXPECT_GE(count("Get lock wait ended"), 2u) << "both were woken";
  EXPECT_NE(readerTurn.load(), writerTurn.load());
  // The turns must be 1 and 2, in either order; which thread wins after the wake-up is left open.
  EXPECT_EQ(readerTurn.load() + writerTurn.load(), 3);
  EXPECT_GE(count("Release - lock is now available -- process waiters"), 1u);
  EXPECT_GE(count("Release -- lock held exclusive"), 1u);
}

TEST_F(LockMatrix, ManyThreadsKeepTheInvariant) {
  std::atomic<int> writers{0}, readers{0};
  std::atomic<bool> broken{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        // Each thread writes in 100 of its 300 rounds. The shift by t mixes the kinds: in round 0,
        // threads 0 and 3 write while the other four read.
        const bool exclusive = (i + t) % 3 == 0;
        const _LockRequestType kind = exclusive ? ZBN_LOCK_EXCLUSIVE : ZBN_LOCK_SHARED;
        if (lock_.get(kind, ZBN_LOCK_WAIT) != 0) continue;
        if (exclusive) {
          // Each side raises its own counter before it reads the other's. The other way round, a
          // reader and a writer could both read 0 and overlap unnoticed.
          if (++writers != 1 || readers.load() != 0) broken = true;
          --writers;
        } else {
          ++readers;
          if (writers.load() != 0) broken = true;
          --readers;
        }
        lock_.release(kind);
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(broken.load());
  // An exclusive grant needs every hold gone, so this also shows that no round left one behind.
  EXPECT_EQ(tryOnOtherThread(lock_, ZBN_LOCK_EXCLUSIVE), 0);
}

}  // namespace
}  // namespace zbn
