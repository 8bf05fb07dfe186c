#include "allocation_counter.h"

#include <cstdlib>
#include <new>

// The replacements live apart from the code that allocates: the compiler then
// sees no malloc or free behind a new or delete it inlines.
namespace {
thread_local long tAllocations = 0;
}

long ThreadAllocations() { return tAllocations; }

void* operator new(std::size_t size) {
  ++tAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++tAllocations;
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
