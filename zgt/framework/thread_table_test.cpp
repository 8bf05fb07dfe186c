/*
 * Checks the table's fixed size, the reuse of freed slots and the wait on a full table. Objects
 * with made-up ids fill it, so no threads need to run except the one that blocks in insert.
 */
#include "zgt/framework/thread_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "zgt/framework/recoverable_thread.h"
#include "zgt/framework/testing/test_environment.h"

namespace zgt {
namespace {

// A recoverable-thread object that stands for a thread id of our choice.
class StandIn : public CMRecoverableThread {
 public:
  explicit StandIn(unsigned long id) { const_cast<unsigned long&>(*getThreadId()) = id; }
};

TEST(CMThreadTable, AnyArgumentGives512Slots) {
  for (int requested : {0, 1, 100, 4096}) EXPECT_EQ(CMThreadTable(requested).capacity(), 512) << requested;
}

TEST(CMThreadTable, FreedSlotIsReusedBelowHighWater) {
  CMThreadTable table(0);
  StandIn a(101), b(102), c(103);
  table.insert(&a);
  table.insert(&b);
  table.insert(&c);
  EXPECT_EQ(table.remove(&b), 2);
  // The second removal finds nothing and gives 0, leaving two entries.
  EXPECT_EQ(table.remove(&b), 0);
  StandIn d(104);
  table.insert(&d);
  // d took slot 1, which b had left, so the mark stays at 3.
  EXPECT_EQ(table.highWater(), 3);
  EXPECT_EQ(table.find(d.getThreadId()), 1);
  EXPECT_EQ(table.findThread(c.getThreadId()), &c);
  EXPECT_EQ(table.findCurrentThread(), nullptr);
}

TEST(CMThreadTable, InsertIntoFullTableWaitsForRemoval) {
  testing::runWithWatchdog("full thread table", 60, [] {
    CMThreadTable table(0);
    std::vector<std::unique_ptr<StandIn>> threads;
    for (unsigned long id = 1; id <= 512; ++id) {
      threads.push_back(std::make_unique<StandIn>(1000 + id));
      table.insert(threads.back().get());
    }
    StandIn late(5000);
    std::atomic<bool> inserted{false};
    std::thread waiter([&] {
      table.insert(&late);
      inserted = true;
    });
    // Removing before the insert is queued would free a slot early, and the insert would never
    // have to wait.
    testing::waitUntil([&] { return table.waiting() == 1; });
    EXPECT_FALSE(inserted);
    EXPECT_EQ(table.remove(threads[7].get()), 511);
    waiter.join();
    EXPECT_TRUE(inserted);
    // Ids filled the slots in order, so threads[7] had slot 7.
    EXPECT_EQ(table.find(late.getThreadId()), 7);
    EXPECT_EQ(table.entries(), 512);
  });
}

}  // namespace
}  // namespace zgt
