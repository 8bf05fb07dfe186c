/*
 * Exercises the byte accounting through real new and delete expressions and through direct
 * operator calls. The counters are static and shared by the tests, so each test either measures
 * against the value at entry or sets them first.
 */
#include "zvx/runtime/memory_manager.h"

#include <gtest/gtest.h>

#include "zvx/runtime/testing/test_support.h"

namespace zvx {
namespace {

// The base has no data members, so each struct is exactly as large as its array and the expected
// sums are plain.
struct Block40 : CMMemoryManager { char bytes[40]; };
struct Block60 : CMMemoryManager { char bytes[60]; };
struct Block10 : CMMemoryManager { char bytes[10]; };
struct Block100 : CMMemoryManager { char bytes[100]; };

TEST(CMMemoryManager, NewAndDeleteOfHundredBytesRestoresCountAndKeepsPeak) {
  const uint32_t before = CMMemoryManager::currentAllocation();
  auto* block = new Block100;
  EXPECT_EQ(CMMemoryManager::currentAllocation(), before + 100);
  EXPECT_GE(CMMemoryManager::highWaterMark(), before + 100);
  delete block;
  EXPECT_EQ(CMMemoryManager::currentAllocation(), before);
  EXPECT_GE(CMMemoryManager::highWaterMark(), before + 100);
}

TEST(CMMemoryManager, SequenceLeavesSeventyAndPeakOfHundred) {
  CMMemoryManager::CurrentAllocation = 0;
  CMMemoryManager::HighWaterMark = 0;
  // The count runs 40, 100, 40 less to 60, then 70; the peak stays at the 100 reached before the
  // first delete.
  auto* a = new Block40;
  auto* b = new Block60;
  delete a;
  auto* c = new Block10;
  EXPECT_EQ(CMMemoryManager::currentAllocation(), 70u);
  EXPECT_EQ(CMMemoryManager::highWaterMark(), 100u);
  delete b;
  delete c;
}

TEST(CMMemoryManager, DeleteLargerThanCountLeavesZero) {
  CMMemoryManager::CurrentAllocation = 0;
  void* block = CMMemoryManager::operator new(10);
  // Forces the count below the size about to be released, 5 against 10.
  CMMemoryManager::CurrentAllocation = 5;
  CMMemoryManager::operator delete(block, 10);
  EXPECT_EQ(CMMemoryManager::currentAllocation(), 0u);
}

TEST(CMMemoryManager, DisplayWritesBothFigures) {
  testing::TraceCapture trace(0);
  CMMemoryManager::CurrentAllocation = 7;
  CMMemoryManager::HighWaterMark = 9;
  CMMemoryManager::displayMemoryUse();
  ASSERT_EQ(trace.lines().size(), 2u);
  EXPECT_EQ(trace.lines()[0], "The current amount of memory in use is 7");
  EXPECT_EQ(trace.lines()[1], "The high water amount of memory used is 9");
  // Drops the invented figure so it does not pass for held memory in a later test.
  CMMemoryManager::CurrentAllocation = 0;
}

}  // namespace
}  // namespace zvx
