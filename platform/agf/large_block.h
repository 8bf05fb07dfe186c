// Memory for many rows. A block of a few megabytes or more is mapped on its
// own, aligned to 2 MB and advised to use huge pages, so that filling it costs
// one page fault per 2 MB instead of one per 4 KB (a fault costs tens of
// microseconds on a virtual machine); it lies in a reservation of address
// space that it grows into without moving (256 MB, or its size). A smaller
// block comes from the heap. The bytes are never zero-filled.
#pragma once

#include <cstddef>

namespace agf {

class LargeBlock {
 public:
  LargeBlock() = default;
  // At least bytes; an empty block when they cannot be had.
  explicit LargeBlock(size_t bytes);
  ~LargeBlock();
  LargeBlock(LargeBlock&& other) noexcept;
  LargeBlock& operator=(LargeBlock&& other) noexcept;
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;

  char* data() const { return data_; }
  size_t capacity() const { return capacity_; }
  // Room for at least bytes, keeping the first keep bytes; false (and the
  // block as it was) when the memory cannot be had.
  bool grow(size_t bytes, size_t keep);

 private:
  void release();
  char* data_ = nullptr;
  size_t capacity_ = 0;
  size_t reserved_ = 0;  // the address space of a mapped block; 0 for a heap block
};

}  // namespace agf
