#include "agf/large_block.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace agf {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// From this size on a block is mapped on its own.
constexpr size_t kMappedFrom = size_t{4} << 20;
// Address space set aside for a mapped block to grow into without moving:
// only what is used is ever made accessible.
constexpr size_t kReserved = size_t{256} << 20;

size_t roundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

// Reserves bytes of address space (a multiple of 2 MB) at a 2 MB boundary, none
// of it accessible yet; null when it cannot be had.
char* reserveAligned(size_t bytes) {
  const size_t reserved = bytes + kHugePage;
  void* at = ::mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (at == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(at);
  const uintptr_t aligned = roundUp(start, kHugePage);
  if (aligned > start) ::munmap(at, aligned - start);
  const size_t after = start + reserved - (aligned + bytes);
  if (after > 0) ::munmap(reinterpret_cast<void*>(aligned + bytes), after);
  return reinterpret_cast<char*>(aligned);
}

// Makes [from, to) of a reservation usable, advised to use huge pages.
bool commit(char* from, char* to) {
  if (to <= from) return true;
  if (::mprotect(from, static_cast<size_t>(to - from), PROT_READ | PROT_WRITE) != 0) return false;
  // Only advice: without huge pages the block works with small ones.
  ::madvise(from, static_cast<size_t>(to - from), MADV_HUGEPAGE);
  return true;
}

}  // namespace

LargeBlock::LargeBlock(size_t bytes) { grow(bytes, 0); }

LargeBlock::~LargeBlock() { release(); }

LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      reserved_(std::exchange(other.reserved_, 0)) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    reserved_ = std::exchange(other.reserved_, 0);
  }
  return *this;
}

void LargeBlock::release() {
  if (data_ != nullptr) {
    if (reserved_ != 0) {
      ::munmap(data_, reserved_);
    } else {
      ::operator delete(data_);
    }
  }
  data_ = nullptr;
  capacity_ = 0;
  reserved_ = 0;
}

bool LargeBlock::grow(size_t bytes, size_t keep) {
  if (bytes <= capacity_) return true;
  if (bytes >= kMappedFrom) {
    const size_t size = roundUp(bytes, kHugePage);
    // Within its reservation a mapped block grows where it lies.
    if (reserved_ >= size) {
      if (!commit(data_ + capacity_, data_ + size)) return false;
      capacity_ = size;
      return true;
    }
    LargeBlock grown;
    grown.reserved_ = std::max(size, roundUp(kReserved, kHugePage));
    grown.data_ = reserveAligned(grown.reserved_);
    if (grown.data_ == nullptr) {
      grown.reserved_ = 0;
      return false;
    }
    if (!commit(grown.data_, grown.data_ + size)) return false;
    grown.capacity_ = size;
    if (keep > 0 && data_ != nullptr) std::memcpy(grown.data_, data_, std::min(keep, capacity_));
    *this = std::move(grown);
    return true;
  }
  auto* grown = static_cast<char*>(::operator new(bytes, std::nothrow));
  if (grown == nullptr) return false;
  if (keep > 0 && data_ != nullptr) std::memcpy(grown, data_, std::min(keep, capacity_));
  release();
  data_ = grown;
  capacity_ = bytes;
  return true;
}

}  // namespace agf
