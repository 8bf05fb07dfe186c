// The newest rows of a first-n or last-n sample: a ring of capacity rows that
// copies each row in once and hands the oldest out in place. Once full, a
// further Put overwrites the oldest row. Storage grows with the rows actually
// put, so a large capacity costs nothing until rows arrive; it is taken with
// malloc, which never calls the process's new-handler, so a failure here
// leaves no error in the shared error state for other threads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "zvx/runtime/log.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

// Logs that storage for what could not be allocated.
void LogNoStorage(const char* what);

template <class Row>
class CircularBuffer : public CMMemoryManager {
  static_assert(std::is_trivially_copyable_v<Row>, "rows are moved with memcpy");

 public:
  explicit CircularBuffer(int32_t capacity) : capacity_(capacity) {
    if (capacity_ > 0) {
      size_ = std::min(capacity_, kFirstSize);
      rows_ = static_cast<Row*>(std::malloc(sizeof(Row) * static_cast<std::size_t>(size_)));
    }
    valid_ = rows_ != nullptr ? 1 : 0;
    if (valid_ == 0) LogNoStorage("pstRecords");
  }
  ~CircularBuffer() { std::free(rows_); }
  CircularBuffer(const CircularBuffer&) = delete;
  CircularBuffer& operator=(const CircularBuffer&) = delete;

  int32_t Valid() const { return valid_; }

  void Put(const Row& row) {
    if (valid_ == 0) return;
    if (count_ == size_ && size_ < capacity_) Grow();
    if (empty_ == 0) tail_ = NextIndex(tail_);
    rows_[tail_] = row;
    if (count_ < size_) count_ += 1;
    if (empty_ == 1) {
      empty_ = 0;
    } else if (head_ == tail_) {
      head_ = NextIndex(head_);  // the new row took the oldest row's slot
    }
  }

  // The oldest held row, readable until the next Put; null when empty.
  Row* Get() {
    if (count_ == 0) return nullptr;
    Row* taken = &rows_[head_];
    count_ -= 1;
    if (count_ == 0) {
      head_ = 0;
      tail_ = 0;
      empty_ = 1;
    } else {
      head_ = NextIndex(head_);
    }
    return taken;
  }

  int32_t NextIndex(int32_t index) const { return (index + 1) % size_; }

  int32_t Count() const { return count_; }

 private:
  static constexpr int32_t kFirstSize = 64;

  // Doubles the storage (at most to capacity), the held rows oldest first from
  // slot 0. When that fails the ring goes on at its present size, keeping the
  // newest rows.
  void Grow() {
    const int32_t larger = size_ > capacity_ / 2 ? capacity_ : size_ * 2;
    Row* grown = static_cast<Row*>(std::malloc(sizeof(Row) * static_cast<std::size_t>(larger)));
    if (grown == nullptr) {
      LogNoStorage("pstRecords");
      capacity_ = size_;
      return;
    }
    const int32_t firstPart = size_ - head_;
    std::memcpy(grown, rows_ + head_, sizeof(Row) * static_cast<std::size_t>(firstPart));
    std::memcpy(grown + firstPart, rows_, sizeof(Row) * static_cast<std::size_t>(head_));
    std::free(rows_);
    rows_ = grown;
    head_ = 0;
    tail_ = count_ - 1;
    size_ = larger;
  }

  Row* rows_ = nullptr;
  int32_t capacity_;
  int32_t size_ = 0;
  int32_t count_ = 0;
  int32_t valid_ = 0;
  int32_t head_ = 0;
  int32_t tail_ = 0;
  int32_t empty_ = 1;
};

}  // namespace zvx
