// A ring of the most recent rows of a pushed table (broker events, flow
// events, product events): a fixed number of slots allocated once, the newest
// row overwriting the oldest, read back oldest first by any number of readers
// each with its own cursor. The ring's lock is its owner's; the owner logs
// the lock failures the ring reports.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "zbn/runtime/rw_lock.h"

namespace zbn {

// A reader's position in a pass: first = -1 starts a new pass.
struct eventRingCursor {
  int32_t first = -1;
  int32_t current = 0;
};

template <class Row>
class EventRing {
 public:
  explicit EventRing(ZBN_Lock& lock) : lock_(lock) {}
  EventRing(const EventRing&) = delete;
  EventRing& operator=(const EventRing&) = delete;

  // Allocates capacity (at least 1) empty slots; false when that failed.
  bool setup(int capacity) {
    capacity_ = capacity < 1 ? 1 : capacity;
    newest_ = -1;
    rows_.reset(new (std::nothrow) Row[static_cast<size_t>(capacity_)]);
    if (!rows_) {
      capacity_ = 0;
      return false;
    }
    for (int i = 0; i < capacity_; ++i) reinterpret_cast<char*>(&rows_[i])[0] = 0;
    return true;
  }

  // Keeps a copy of the row; the lock's result (0: kept).
  int add(const Row& row) {
    const int held = lock_.get(ZBN_LOCK_EXCLUSIVE, ZBN_LOCK_WAIT);
    if (held != 0) return held;
    if (rows_) {
      newest_ = newest_ + 1 >= capacity_ ? 0 : newest_ + 1;
      std::memcpy(&rows_[newest_], &row, sizeof(Row));
    }
    lock_.release(ZBN_LOCK_EXCLUSIVE);
    return 0;
  }

  // Copies the next row of the pass into row: 1, or 0 at the end of the pass,
  // on an empty ring or when the lock was refused (lockResult then non-zero).
  int next(Row* row, int* first, int* current, int* lockResult) {
    *lockResult = lock_.get(ZBN_LOCK_SHARED, ZBN_LOCK_WAIT);
    if (*lockResult != 0) return 0;
    int result = 0;
    if (rows_ && capacity_ > 0) {
      bool yields = true;
      if (*first == -1) {
        *first = newest_ + 1 >= capacity_ ? 0 : newest_ + 1;
        if (empty(*first)) *first = 0;
        *current = *first;
      } else {
        // A cursor from outside the ring's slots ends the pass.
        if (*current < 0 || *current >= capacity_ || *first < 0 || *first >= capacity_) {
          yields = false;
        } else {
          *current = *current + 1 >= capacity_ ? 0 : *current + 1;
          yields = *current != *first;
        }
      }
      if (yields && !empty(*current)) {
        std::memcpy(row, &rows_[*current], sizeof(Row));
        result = 1;
      }
    }
    lock_.release(ZBN_LOCK_SHARED);
    return result;
  }

  int capacity() const { return capacity_; }
  bool allocated() const { return static_cast<bool>(rows_); }

 private:
  bool empty(int slot) const { return reinterpret_cast<const char*>(&rows_[slot])[0] == 0; }

  ZBN_Lock& lock_;
  int32_t capacity_ = 0;
  int32_t newest_ = -1;
  std::unique_ptr<Row[]> rows_;
};

}  // namespace zbn
