// The memory figures with the heap trace off (this program runs without
// "ZDW_HEAP_DEBUG"); memory_manager_heap_test.cpp covers the heap trace.
#include "agf/ras1.h"
#include "zgt/framework/memory_manager.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "rw/factory.h"
#include "zgt/framework/collectable.h"

namespace zgt {
namespace {

// Fills the object to exactly 96 bytes around the base's one pointer, 88 bytes of array with
// 8-byte pointers, so the tests can expect round figures.
struct Block96 : CMMemoryManager {
  char bytes[96 - sizeof(void*)];
};
static_assert(sizeof(Block96) == 96);

TEST(CMMemoryManager, CountsObjectSizeWithoutHeapTrace) {
  const uint32_t before = CMMemoryManager::CurrentAllocation;
  auto* block = new Block96;
  EXPECT_EQ(CMMemoryManager::HeapTrace.load(), 2);
  EXPECT_EQ(CMMemoryManager::CurrentAllocation, before + 96);
  // At least, not equal: an earlier test in the same process may have pushed the mark higher.
  EXPECT_GE(CMMemoryManager::HighWaterMark, before + 96);
  delete block;
  EXPECT_EQ(CMMemoryManager::CurrentAllocation, before);
  CMMemoryManager* none = nullptr;
  delete none;
  EXPECT_EQ(CMMemoryManager::CurrentAllocation, before);
}

TEST(CMMemoryManager, ReleaseOfMoreThanCountedLeavesZero) {
  const uint32_t saved = CMMemoryManager::CurrentAllocation;
  void* block = CMMemoryManager::operator new(40);
  // Sets the count below the block's size: an unsigned 10 - 40 would wrap to 4294967266, where the
  // test expects 0.
  CMMemoryManager::CurrentAllocation = 10;
  CMMemoryManager::operator delete(block, 40);
  EXPECT_EQ(CMMemoryManager::CurrentAllocation, 0u);
  CMMemoryManager::CurrentAllocation = saved;
}

TEST(CMMemoryManager, SecondReportWithoutChangeWritesNothing) {
  agf::TraceCapture trace;
  // Brings the reported figures up to date; its own output is cleared, so the next call has no
  // change to report.
  CMMemoryManager::displayMemoryUse(0);
  trace.clear();
  CMMemoryManager::displayMemoryUse(0);
  EXPECT_TRUE(trace.records().empty()) << trace.text();
  // With 1 the report is written although nothing changed.
  CMMemoryManager::displayMemoryUse(1);
  ASSERT_EQ(trace.records().size(), 2u);
  char expected[80];
  std::snprintf(expected, sizeof expected, "The current amount of memory in use is  %9d",
                static_cast<int>(CMMemoryManager::CurrentAllocation.load()));
  EXPECT_EQ(trace.records()[0].text, expected);
  EXPECT_EQ(trace.records()[1].text.rfind("The high water amount of memory used is ", 0), 0u);
}

TEST(CMCollectable, ClassIdFactoryAndBalancedCounts) {
  CMCollectable plain;
  EXPECT_EQ(plain.isA(), 0);
  EXPECT_EQ(CMCollectable::classIsA(), 0);
  EXPECT_EQ(getRWFactory()->classID("CMCollectable"), 0);
  const uint32_t before = CMMemoryManager::CurrentAllocation;
  RWCollectable* made[] = {plain.copy(), plain.newSpecies(), getRWFactory()->create("CMCollectable"),
                           new CMCollectableString("queue manager")};
  // Only the objects' own sizes are expected; the characters of the string add nothing to the
  // figure.
  EXPECT_EQ(CMMemoryManager::CurrentAllocation,
            before + 3 * sizeof(CMCollectable) + sizeof(CMCollectableString));
  // Deleted through the base pointer, each object must give back the size of its own class.
  for (RWCollectable* object : made) delete object;
  EXPECT_EQ(CMMemoryManager::CurrentAllocation, before);
}

}  // namespace
}  // namespace zgt
