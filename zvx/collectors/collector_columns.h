// Row-filling conventions shared by the collectors of the queue-manager tables:
// the origin columns, UTF-8 text columns and the resource lock around a walk.
#pragma once

#include <cstdint>

#include "zvx/collectors/collector_trace.h"

namespace zvx {

class ZVX_Originnode_Data;

// originnode (128), qmname (48) and host_name (48) of a row, copied at full
// width from the origin-node record.
void FillOriginColumns(const ZVX_Originnode_Data& origin, char* originnode, char* qmname, char* host_name);

// A UTF-8 column: cleared to zero bytes, then the text (length bytes in the
// queue manager's CCSID) converted into it; a detail line gives the CCSID first.
void FillUtf8Column(char* column, int width, const char* text, int length, int32_t ccsid,
                    const CollectorTrace& trace);

// The monitored queue manager's resource lock, exclusive and waiting.
void LockResources();
void UnlockResources();

// The number of elements of a list of the model, read under the resource lock.
template <class List>
uint32_t EntriesUnderLock(List& list) {
  LockResources();
  const uint32_t entries = static_cast<uint32_t>(list.entries());
  UnlockResources();
  return entries;
}

}  // namespace zvx
