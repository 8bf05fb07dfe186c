// One walk over the top-level parameters of an event message, in message
// order. It ends at the end of the data and at the first structure that has
// no usable length (an unknown type or a malformed one), so that no event can
// make it loop or read past the data.
#pragma once

#include "zvx/runtime/pcf_iterator.h"

namespace zvx {

template <typename Visit>
void WalkParameters(PCFMessage* message, Visit&& visit) {
  PCFMessageIterator cursor(message);
  while (!cursor.IsNull() && cursor.Length() > 0) {
    visit(cursor);
    ++cursor;
  }
}

}  // namespace zvx
