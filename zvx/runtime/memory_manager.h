// Accounting base of the agent's classes: a class-level operator new/delete
// that keeps the bytes currently held and their high-water mark. Statistics
// only: nothing is ever refused because of them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace zvx {

class CMMemoryManager {
 public:
  CMMemoryManager() {}

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block, std::size_t size) noexcept;

  // Writes both figures to the trace.
  static void displayMemoryUse();

  static uint32_t currentAllocation() { return CurrentAllocation.load(); }
  static uint32_t highWaterMark() { return HighWaterMark.load(); }

  // The counters; atomic so that concurrent updates are not lost.
  static std::atomic<uint32_t> CurrentAllocation;
  static std::atomic<uint32_t> HighWaterMark;
};

}  // namespace zvx
