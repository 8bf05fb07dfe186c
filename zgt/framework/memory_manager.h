// CMMemoryManager: the root of the configuration agent's classes. Its class
// operator new and delete count the bytes in use and their high-water mark and,
// with "ZDW_HEAP_DEBUG" set to "YES" (any case; decided at the first
// allocation), keep every block on a list tagged with the unit and function
// that allocated it (the heap trace).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zgt {

class CMMutex;

// The heap-trace prefix in front of every block. The figures count it as 168
// bytes (kHeapPrefixCountedSize); with 8-byte links it takes 176, which also
// keeps the 16-byte alignment of the block behind it.
struct _AllocPrefix {
  _AllocPrefix* next;      // newer neighbour
  _AllocPrefix* previous;  // older neighbour
  uint32_t size;           // whole block as counted, prefix included
  int32_t listed;          // 255 once a short listing of option 2 showed it
  char file[32];
  char function[120];
};
static_assert(sizeof(_AllocPrefix) == 176 && sizeof(_AllocPrefix) % 16 == 0);
inline constexpr uint32_t kHeapPrefixCountedSize = 168;

enum _HeapPrintOption { HeapPrintFull = 0, HeapPrintShort = 1, HeapPrintShortUnlisted = 2 };

class CMMemoryManager {
 public:
  CMMemoryManager() = default;
  CMMemoryManager(const CMMemoryManager&) {}
  CMMemoryManager& operator=(const CMMemoryManager&) { return *this; }
  virtual ~CMMemoryManager() = default;

  // Never returns null: with no block it raises 6158 through the current
  // recovery element, and throws std::bad_alloc when there is none.
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;

  static void displayMemoryUse(int force);
  static void heapWalk(const char* filter, _HeapPrintOption option);
  static void heapWalkFull(_AllocPrefix* block);
  static void heapWalkShort(_AllocPrefix* block, int count, _HeapPrintOption option);
  static int getStorageInfo(int) { return 0; }

  static std::atomic<uint32_t> CurrentAllocation;
  static std::atomic<uint32_t> HighWaterMark;
  static std::atomic<uint32_t> PriorAllocation;
  // 0 undecided, 1 heap trace on, 2 off.
  static std::atomic<int> HeapTrace;
  static CMMutex* pHeapTraceMutex;
  static _AllocPrefix* pFirstAllocPrefix;
};

}  // namespace zgt
