/*
 * Counts the bytes allocated through the class operators new and delete and, when heap debugging
 * is on, keeps each traced block on a circular list behind a prefix. The first allocation settles
 * the mode; after that both operators rely on it to know whether a prefix precedes the block, so
 * it must not change while blocks are live. The byte counts are atomics updated without a lock,
 * while the list links are changed and walked under pHeapTraceMutex. The walk functions read the
 * list and print blocks in full or one line each.
 */
#include "zgt/framework/memory_manager.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "agf/bss1.h"
#include "agf/error_output.h"
#include "rw/cstring.h"
#include "zgt/framework/environment.h"
#include "zgt/framework/exception.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/mutex.h"
#include "zgt/framework/snap_hex.h"

namespace zgt {

std::atomic<uint32_t> CMMemoryManager::CurrentAllocation{0};
std::atomic<uint32_t> CMMemoryManager::HighWaterMark{0};
std::atomic<uint32_t> CMMemoryManager::PriorAllocation{0};
std::atomic<int> CMMemoryManager::HeapTrace{0};
CMMutex* CMMemoryManager::pHeapTraceMutex = nullptr;
// Head of the circular list, not a real block: its next is the newest block and its previous the
// oldest.
_AllocPrefix* CMMemoryManager::pFirstAllocPrefix = nullptr;

namespace {

constexpr const char* kUnit = "ZDWCCMMM";

// The first allocation decides the heap trace; it happens on the main thread
// before any other thread exists.
void decideHeapTrace() {
  // Set before anything else, so an allocation made during the decision does not start it again.
  CMMemoryManager::HeapTrace = 2;
  if (strcasecmp(BSS1_GetEnv("ZDW_HEAP_DEBUG", "NO"), "YES") != 0) return;
  // Made while HeapTrace is 2, so the mutex's own block has no prefix.
  CMMemoryManager::pHeapTraceMutex = new CMMutex;
  // Taken from calloc, so it bypasses the operator new being set up. Linked to itself it is an
  // empty list, and insertion and removal never meet a null neighbour.
  auto* head = static_cast<_AllocPrefix*>(std::calloc(1, sizeof(_AllocPrefix)));
  if (head == nullptr) return;  // no list: the trace stays off
  head->next = head;
  head->previous = head;
  CMMemoryManager::pFirstAllocPrefix = head;
  // Set last, because operator new uses the mutex and the list head as soon as it reads 1.
  CMMemoryManager::HeapTrace = 1;
}

// Leaves the names empty, as the caller set them, when there is no environment or no function is
// known. The unit is stored in upper case and cut to 31 characters, so a heapWalk filter has to be
// in upper case to match.
void tagWithAllocatingFunction(_AllocPrefix* prefix) {
  CMConfigEnvironment* environment = CMConfigEnvironment::getConfigEnvironment();
  if (environment == nullptr) return;
  RWCString unit;
  RWCString function;
  if (!environment->getSourceFileAndFunctionName(unit, function, 0)) return;
  std::snprintf(prefix->file, sizeof prefix->file, "%s", unit.data());
  for (char* c = prefix->file; *c != '\0'; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  std::snprintf(prefix->function, sizeof prefix->function, "%s", function.data());
}

void addToCount(uint32_t size) {
  uint32_t now = CMMemoryManager::CurrentAllocation.fetch_add(size) + size;
  uint32_t high = CMMemoryManager::HighWaterMark.load();
  // A failed exchange reloads high, so the loop ends once this total is stored or another thread
  // has stored one at least as large. With a mark of 120 and a count going from 100 to 140, the
  // mark becomes 140.
  while (high < now && !CMMemoryManager::HighWaterMark.compare_exchange_weak(high, now)) {
  }
}

void takeFromCount(uint32_t size) {
  uint32_t current = CMMemoryManager::CurrentAllocation.load();
  uint32_t next;
  do {
    // Stops at zero instead of wrapping around: taking 40 from 30 gives 0. The value is worked out
    // again whenever another thread changed the count in between.
    next = current > size ? current - size : 0;
  } while (!CMMemoryManager::CurrentAllocation.compare_exchange_weak(current, next));
}

}  // namespace

void* CMMemoryManager::operator new(std::size_t size) {
  if (HeapTrace.load(std::memory_order_relaxed) == 0) decideHeapTrace();
  const bool traced = HeapTrace.load(std::memory_order_relaxed) == 1;
  void* block = std::malloc(traced ? size + sizeof(_AllocPrefix) : size);
  if (block == nullptr) {
    // Returns only when there is no recovery element to raise through; the throw then keeps a null
    // pointer from reaching the constructor. Nothing has been counted or listed yet.
    CMRaise(CMException(6158, 1, 0));
    throw std::bad_alloc();
  }
  // A traced 40-byte object takes 216 bytes from malloc but counts as 208, since the prefix is
  // counted as 168. operator delete must add the same figure or the count drifts.
  const uint32_t counted = static_cast<uint32_t>(size + (traced ? kHeapPrefixCountedSize : 0));
  if (traced) {
    auto* prefix = static_cast<_AllocPrefix*>(block);
    prefix->file[0] = '\0';
    prefix->function[0] = '\0';
    prefix->size = counted;
    prefix->listed = 0;
    // Done before the block is linked, so a walk on another thread cannot see a half-filled
    // prefix.
    tagWithAllocatingFunction(prefix);
    CMMutexHandle hold(*pHeapTraceMutex);
    // Inserts the block as the newest. The old first block is reached through the head's next, so
    // that link is overwritten last.
    prefix->previous = pFirstAllocPrefix;
    prefix->next = pFirstAllocPrefix->next;
    pFirstAllocPrefix->next->previous = prefix;
    pFirstAllocPrefix->next = prefix;
    block = prefix + 1;
  }
  addToCount(counted);
  return block;
}

// The count relies on the size passed in, not on the one in the prefix. It has to equal the size
// given to operator new, which the virtual destructor ensures for deletes through a base pointer.
void CMMemoryManager::operator delete(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  uint32_t counted = static_cast<uint32_t>(size);
  if (HeapTrace.load(std::memory_order_relaxed) == 1) {
    auto* prefix = static_cast<_AllocPrefix*>(block) - 1;
    {
      // Unlinked before it is freed, so no walk can reach released memory.
      CMMutexHandle hold(*pHeapTraceMutex);
      prefix->previous->next = prefix->next;
      prefix->next->previous = prefix->previous;
    }
    block = prefix;
    counted += kHeapPrefixCountedSize;
  }
  std::free(block);
  takeFromCount(counted);
}

void CMMemoryManager::displayMemoryUse(int force) {
  ZGT_TRACE_FUNCTION(kUnit, "CMMemoryManager::displayMemoryUse", ZDW_TRACE_PUBLIC);
  uint32_t current = CurrentAllocation.load();
  // Unless forced, the figures appear only when the count differs from the last one shown. The
  // heap walk below depends on the detail flag alone.
  if (force != 0 || current != PriorAllocation.load()) {
    PriorAllocation = current;
    ZGT_TRACE_LINE("The current amount of memory in use is  %9d", static_cast<int>(current));
    ZGT_TRACE_LINE("The high water amount of memory used is %9d", static_cast<int>(HighWaterMark.load()));
  }
  if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) heapWalk(nullptr, HeapPrintFull);
}

void CMMemoryManager::heapWalk(const char* filter, _HeapPrintOption option) {
  ZGT_TRACE_FUNCTION(kUnit, "CMMemoryManager::heapWalk", ZDW_TRACE_PRIVATE);
  if (HeapTrace.load() != 1) return;
  if (option == HeapPrintFull) ZGT_TRACE_LINE("Contents of configuration heap follows:");
  int matches = 0;
  {
    // Held for the whole walk, so no block can be unlinked and freed while its prefix is being
    // read.
    CMMutexHandle hold(*pHeapTraceMutex);
    const size_t filterLength = filter ? std::strlen(filter) : 0;
    // Following previous from the head lists the oldest block first and ends on returning to the
    // head. A filter matches the beginning of the unit name; a null filter takes every block.
    for (_AllocPrefix* block = pFirstAllocPrefix->previous; block != pFirstAllocPrefix; block = block->previous) {
      if (filter != nullptr && std::strncmp(block->file, filter, filterLength) != 0) continue;
      if (option == HeapPrintFull) {
        heapWalkFull(block);
      } else {
        // The number of earlier matches is passed along; at zero the heading is printed, so it
        // comes once, ahead of the first match.
        heapWalkShort(block, matches, option);
      }
      ++matches;
    }
  }
  if (matches == 0) {
    ZGT_TRACE_LINE(" No Storage found allocated by filter '%s'", filter ? filter : "");
  } else if (option == HeapPrintFull) {
    ZGT_TRACE_LINE("End contents of configuration heap");
  } else {
    heapWalkShort(nullptr, matches, option);
  }
}

void CMMemoryManager::heapWalkFull(_AllocPrefix* block) {
  ZGT_TRACE_FUNCTION(kUnit, "CMMemoryManager::heapWalkFull", ZDW_TRACE_PRIVATE);
  ZGT_TRACE_LINE("%i bytes of storage allocated by %s : %s", static_cast<int>(block->size), block->file,
                 block->function);
  // The object's own size without the counted prefix, capped at 64: a size of 208 shows 40 bytes,
  // one of 300 shows 64.
  int shown = static_cast<int>(block->size - kHeapPrefixCountedSize);
  if (shown > 64) shown = 64;
  char title[64];
  std::snprintf(title, sizeof title, "%i bytes displayed from this allocation", shown);
  SnapHex(block + 1, shown, title, nullptr, nullptr, 0);
}

void CMMemoryManager::heapWalkShort(_AllocPrefix* block, int count, _HeapPrintOption option) {
  ZGT_TRACE_FUNCTION(kUnit, "CMMemoryManager::heapWalkShort", ZDW_TRACE_PRIVATE);
  if (count == 0) {
    agf::writeStandardOutput("--Bytes- :  Address : --File--            : --------Function--------");
  }
  if (block == nullptr) {
    ZGT_TRACE_LINE("Allocation Count=%i Current=%d", count, static_cast<int>(CurrentAllocation.load()));
    return;
  }
  // Both short options set the mark, so a block shown by HeapPrintShort is also skipped by a later
  // HeapPrintShortUnlisted. The address printed is the object's, not the prefix's.
  if (option == HeapPrintShort || (option == HeapPrintShortUnlisted && block->listed == 0)) {
    agf::printStandardOutput("%8i : %08lX : %19s : %s", static_cast<int>(block->size),
                             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(block + 1)), block->file,
                             block->function);
    block->listed = 255;
  }
}

}  // namespace zgt
