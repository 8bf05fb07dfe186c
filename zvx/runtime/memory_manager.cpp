/*
 * Counts the bytes of objects created and deleted through the class-level operators. Allocation
 * raises the count first and then the peak from the result; deletion lowers only the count. Both
 * use atomic operations without a lock, so the two figures are not read as one consistent pair.
 */
#include "zvx/runtime/memory_manager.h"

#include <cstdlib>

#include "zvx/runtime/trace.h"

namespace zvx {

std::atomic<uint32_t> CMMemoryManager::CurrentAllocation{0};
std::atomic<uint32_t> CMMemoryManager::HighWaterMark{0};

namespace {
TracePoint kNew = RAS1_POINT("zvxmem", "CMMemoryManager::operator new");
TracePoint kDisplay = RAS1_POINT("zvxmem", "CMMemoryManager::displayMemoryUse");
}  // namespace

void* CMMemoryManager::operator new(std::size_t size) noexcept {
  void* block = ::operator new(size, std::nothrow);
  if (block == nullptr) {
    TracePrintf(kNew, kTraceAlways, "Error - Memory not available for %d byte request\n",
                static_cast<int>(size));
  }
  // fetch_add returns the count before the addition, so the size is added again: 40 held plus 60
  // gives 100.
  uint32_t now = CurrentAllocation.fetch_add(static_cast<uint32_t>(size)) + static_cast<uint32_t>(size);
  uint32_t high = HighWaterMark.load();
  // A failed exchange reloads high, so the loop ends once this or another thread has stored a peak
  // at least as large.
  while (now > high && !HighWaterMark.compare_exchange_weak(high, now)) {
  }
  return block;
}

void CMMemoryManager::operator delete(void* block, std::size_t size) noexcept {
  ::operator delete(block);
  const uint32_t bytes = static_cast<uint32_t>(size);
  uint32_t current = CurrentAllocation.load();
  uint32_t next;
  do {
    // Never wraps below zero: a size at or above the count leaves 0.
    next = bytes < current ? current - bytes : 0;
  } while (!CurrentAllocation.compare_exchange_weak(current, next));
}

void CMMemoryManager::displayMemoryUse() {
  TracePrintf(kDisplay, kTraceAlways, "The current amount of memory in use is %i\n",
              static_cast<int>(CurrentAllocation.load()));
  TracePrintf(kDisplay, kTraceAlways, "The high water amount of memory used is %i\n",
              static_cast<int>(HighWaterMark.load()));
}

}  // namespace zvx
