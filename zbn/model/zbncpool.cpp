#include "zbn/model/zbncpool.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZBN_POISON(block, bytes) ASAN_POISON_MEMORY_REGION(block, bytes)
#define ZBN_UNPOISON(block, bytes) ASAN_UNPOISON_MEMORY_REGION(block, bytes)
#else
#define ZBN_POISON(block, bytes) ((void)(block), (void)(bytes))
#define ZBN_UNPOISON(block, bytes) ((void)(block), (void)(bytes))
#endif

namespace zbn {
namespace {

constexpr size_t kGrain = 16;
constexpr size_t kLargest = 1024;  // larger blocks go to the heap
constexpr size_t kClasses = kLargest / kGrain;
constexpr size_t kSlab = 64 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

// Free lists by size class (multiples of 16 bytes), filled from slabs that are
// never given back: the most a process's trees ever held at once. The slabs
// are listed so that they stay reachable (a leak checker sees them in use).
struct Pool {
  std::mutex mutex;
  FreeBlock* free[kClasses] = {};
  std::vector<void*> slabs;
  std::atomic<size_t> refills{0};
};

// Never destroyed: objects may be freed while the process ends.
Pool& pool() {
  static Pool* one = new Pool;
  return *one;
}

size_t classOf(size_t bytes) { return bytes == 0 ? 0 : (bytes - 1) / kGrain; }

}  // namespace

void* ZBN_PoolAllocate(size_t bytes) noexcept {
  if (bytes > kLargest) return ::operator new(bytes, std::nothrow);
  const size_t index = classOf(bytes);
  const size_t size = (index + 1) * kGrain;
  Pool& p = pool();
  std::lock_guard<std::mutex> hold(p.mutex);
  if (p.free[index] == nullptr) {
    auto* slab = static_cast<char*>(::operator new(kSlab, std::nothrow));
    if (slab == nullptr) return nullptr;
    try {
      p.slabs.push_back(slab);
    } catch (const std::bad_alloc&) {
      ::operator delete(slab);
      return nullptr;
    }
    p.refills.fetch_add(1, std::memory_order_relaxed);
    for (size_t at = kSlab / size * size; at >= size; at -= size) {
      auto* block = reinterpret_cast<FreeBlock*>(slab + at - size);
      block->next = p.free[index];
      p.free[index] = block;
    }
    ZBN_POISON(slab, kSlab);
  }
  FreeBlock* block = p.free[index];
  ZBN_UNPOISON(block, sizeof(FreeBlock));
  p.free[index] = block->next;
  // The next block of the class is fetched into the cache now, so that the
  // next allocation does not wait for it (a cycle's tree outgrows the caches).
  if (p.free[index] != nullptr) __builtin_prefetch(p.free[index], 1);
  ZBN_UNPOISON(block, size);
  return block;
}

void ZBN_PoolFree(void* block, size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes > kLargest) {
    ::operator delete(block);
    return;
  }
  const size_t index = classOf(bytes);
  Pool& p = pool();
  std::lock_guard<std::mutex> hold(p.mutex);
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = p.free[index];
  p.free[index] = freed;
  ZBN_POISON(static_cast<char*>(block), (index + 1) * kGrain);
}

size_t ZBN_PoolRefills() noexcept { return pool().refills.load(std::memory_order_relaxed); }

}  // namespace zbn
