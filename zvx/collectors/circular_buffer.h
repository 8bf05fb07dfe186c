// The newest rows of a first-n or last-n sample: a ring of capacity rows that
// copies each row in once and hands the oldest out in place. Once full, a
// further Put overwrites the oldest row.
#pragma once

#include <cstdint>
#include <new>

#include "zvx/runtime/log.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

// Logs that storage for what could not be allocated.
void LogNoStorage(const char* what);

template <class Row>
class CircularBuffer : public CMMemoryManager {
 public:
  explicit CircularBuffer(int32_t capacity) : capacity_(capacity) {
    if (capacity_ > 0) rows_ = new (std::nothrow) Row[static_cast<uint32_t>(capacity_)];
    valid_ = rows_ != nullptr ? 1 : 0;
    if (valid_ == 0) LogNoStorage("pstRecords");
  }
  ~CircularBuffer() { delete[] rows_; }
  CircularBuffer(const CircularBuffer&) = delete;
  CircularBuffer& operator=(const CircularBuffer&) = delete;

  int32_t Valid() const { return valid_; }

  void Put(const Row& row) {
    if (valid_ == 0) return;
    if (empty_ == 0) tail_ = NextIndex(tail_);
    rows_[tail_] = row;
    if (count_ < capacity_) count_ += 1;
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

  int32_t NextIndex(int32_t index) const { return (index + 1) % capacity_; }

  int32_t Count() const { return count_; }

 private:
  Row* rows_ = nullptr;
  int32_t capacity_;
  int32_t count_ = 0;
  int32_t valid_ = 0;
  int32_t head_ = 0;
  int32_t tail_ = 0;
  int32_t empty_ = 1;
};

}  // namespace zvx
