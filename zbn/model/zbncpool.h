// The memory of the records and resources of a broker's tree. Every cycle of
// the broker agent empties its trees and rebuilds them from the statistics
// areas: a record per area record, a resource, its information record and its
// statistics records per node. Their memory is kept by size when they are
// freed and handed out again, so that a cycle builds its tree in the memory of
// the cycle before (warm in the cache, no page faults) instead of going to the
// heap for every object and the heap giving the memory back to the system
// between cycles. Larger blocks go to the heap. Thread-safe.
#pragma once

#include <cstddef>
#include <new>

namespace zbn {

// At least bytes, or null when none can be had.
void* ZBN_PoolAllocate(size_t bytes) noexcept;
// A block from ZBN_PoolAllocate of the same bytes.
void ZBN_PoolFree(void* block, size_t bytes) noexcept;
// How many times the pool went to the heap for more memory so far.
size_t ZBN_PoolRefills() noexcept;

// The class-level allocation of a hierarchy whose objects come from the pool.
#define ZBN_POOLED_ALLOCATION                                                                         \
  static void* operator new(size_t bytes) {                                                           \
    void* block = ::zbn::ZBN_PoolAllocate(bytes);                                                     \
    if (block == nullptr) throw std::bad_alloc();                                                     \
    return block;                                                                                     \
  }                                                                                                   \
  static void* operator new(size_t bytes, const std::nothrow_t&) noexcept {                           \
    return ::zbn::ZBN_PoolAllocate(bytes);                                                            \
  }                                                                                                   \
  static void* operator new(size_t, void* place) noexcept { return place; }                           \
  static void operator delete(void* block, size_t bytes) noexcept { ::zbn::ZBN_PoolFree(block, bytes); }

}  // namespace zbn
