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

// The monitored queue manager's resource lock, exclusive, waiting until the
// agent stops (WaitUnlessStopping): false when the stop refused it, and
// nothing is held (the sample then ends with no rows).
bool LockResources();
void UnlockResources();

// The number of elements of a list of the model, read under the resource lock
// (0 when the agent's stop refused it).
template <class List>
uint32_t EntriesUnderLock(List& list) {
  if (!LockResources()) return 0;
  const uint32_t entries = static_cast<uint32_t>(list.entries());
  UnlockResources();
  return entries;
}

}  // namespace zvx
