// The cursor base of the data-access walks: a bare position in a list.
#pragma once

#include <cstdint>

#include "zvx/runtime/memory_manager.h"

namespace zvx {

class Iterator : public CMMemoryManager {
 public:
  uint32_t position = 0;
};

}  // namespace zvx
