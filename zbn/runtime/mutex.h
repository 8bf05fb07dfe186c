// ZBN_Mutex: a plain, non-recursive mutual-exclusion lock over the
// framework's base-services lock.
#pragma once

#include <cstdint>

#include "agf/bss1.h"

namespace zbn {

class ZBN_Mutex {
 public:
  ZBN_Mutex();
  ~ZBN_Mutex();
  ZBN_Mutex(const ZBN_Mutex&) = delete;
  ZBN_Mutex& operator=(const ZBN_Mutex&) = delete;

  // Blocks until the calling thread holds the lock; nothing when unusable.
  void get();
  void release();
  // 0 usable; otherwise the result of initialising the lock.
  int getStatus() const { return status_; }

 private:
  int32_t status_ = 0;
  BSS1_LOCK lock_;
};

}  // namespace zbn
