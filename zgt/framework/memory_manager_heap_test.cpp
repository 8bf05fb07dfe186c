// The heap trace: this program runs with "ZDW_HEAP_DEBUG" set to "yes" (the
// decision is made once per process, at the first allocation).
#include <gtest/gtest.h>

#include <string>

#include "zgt/framework/function_trace.h"
#include "zgt/framework/memory_manager.h"
#include "zgt/framework/testing/test_environment.h"

namespace zgt {
namespace {

struct Block40 : CMMemoryManager {
  // The base's virtual table pointer fills the rest: 8 bytes plus 32 make 40 on a 64-bit platform.
  char bytes[40 - sizeof(void*)];
};
static_assert(sizeof(Block40) == 40);

// The allocation has to happen inside the traced function, since the tag is taken from the
// function entered at that moment.
Block40* allocateInTracedFunction() {
  ZGT_TRACE_FUNCTION("zgtHeapTest", "allocateInTracedFunction", ZDW_TRACE_PUBLIC);
  return new Block40;
}

TEST(HeapTrace, CountsPrefixOf168AndListsBlocks) {
  delete new Block40;  // the first allocation decides the trace and makes its mutex (counted)
  EXPECT_EQ(CMMemoryManager::HeapTrace.load(), 1);
  const uint32_t before = CMMemoryManager::CurrentAllocation;
  auto* block = new Block40;
  // 208 more bytes: the prefix counts as 168 although it occupies 176.
  EXPECT_EQ(CMMemoryManager::CurrentAllocation, before + 40 + 168);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
  delete block;
  EXPECT_EQ(CMMemoryManager::CurrentAllocation, before);
}

TEST(HeapTrace, ShortListingOfOptionTwoShowsBlockOnce) {
  testing::TestEnvironment environment(ZDW_TRACE_PUBLIC);
  auto* block = new Block40;  // the environment's own blocks are listed before it
  // The short lines go to standard output and not to the trace, so they are captured there.
  auto list = [](_HeapPrintOption option) {
    ::testing::internal::CaptureStdout();
    CMMemoryManager::heapWalk(nullptr, option);
    return ::testing::internal::GetCapturedStdout();
  };
  char address[32];
  std::snprintf(address, sizeof address, " : %08lX : ", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(block)));
  std::string first = list(HeapPrintShortUnlisted);
  EXPECT_EQ(first.rfind("--Bytes- :  Address : --File--            : --------Function--------", 0), 0u);
  // The size is printed eight wide, hence five spaces before 208.
  EXPECT_NE(first.find(std::string("     208") + address), std::string::npos) << first;
  // The first listing marked the block, so the same option now leaves it out; HeapPrintShort
  // ignores the mark and shows it again.
  EXPECT_EQ(list(HeapPrintShortUnlisted).find(address), std::string::npos);
  EXPECT_NE(list(HeapPrintShort).find(address), std::string::npos);
  delete block;
}

TEST(HeapTrace, BlockCarriesAllocatingFunctionFromInternalTrace) {
  agf::TraceCapture trace;
  testing::TestEnvironment environment(ZDW_TRACE_PUBLIC);
  Block40* tagged = nullptr;
  Block40* untagged = nullptr;
  testing::runInRegion([&] {
    tagged = allocateInTracedFunction();
    untagged = new Block40;  // no traced function entered
  });
  // Drops what was traced while allocating, so the text holds only the walk.
  trace.clear();
  // The filter is in upper case because the unit name is stored that way, although the function
  // gave it in mixed case. The untagged block has no matching name and is passed over.
  CMMemoryManager::heapWalk("ZGTHEAPTEST", HeapPrintFull);
  std::string text = trace.text();
  // The expected lines follow one another directly, which also shows that no other block was
  // listed first. The 40 bytes displayed are 208 less the counted prefix of 168.
  EXPECT_NE(text.find("Contents of configuration heap follows:\n208 bytes of storage allocated by ZGTHEAPTEST : "
                      "allocateInTracedFunction\n40 bytes displayed from this allocation   @"),
            std::string::npos) << text;
  EXPECT_NE(text.find("End contents of configuration heap"), std::string::npos);
  trace.clear();
  CMMemoryManager::heapWalk("NOSUCHUNIT", HeapPrintFull);
  EXPECT_TRUE(trace.contains(" No Storage found allocated by filter 'NOSUCHUNIT'")) << trace.text();
  delete tagged;
  delete untagged;
}

}  // namespace
}  // namespace zgt
