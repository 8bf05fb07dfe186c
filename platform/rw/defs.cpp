#include "rw/defs.h"

namespace rw_detail {

void throwBoundsErr(size_t index, size_t limit) {
  throw RWBoundsErr("index " + std::to_string(index) + " not below " + std::to_string(limit));
}

}  // namespace rw_detail
