// Reading the open events from framework threads: one-shot copies of all open
// events (or the one with an id), or a cursor that returns one copy per call.
// Each copy carries its own copy of the event message's bytes.
#pragma once

#include <cstdint>

#include "zvx/access/iterator.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

class AGFCurEvent;
class CurrentEventProcessor;

// One open event as handed to a collector. Texts are fixed width and blank
// padded, without a terminator.
class ZVX_GetCurrentEvents_Data : public CMMemoryManager {
 public:
  ZVX_GetCurrentEvents_Data() = default;
  ~ZVX_GetCurrentEvents_Data();
  ZVX_GetCurrentEvents_Data(const ZVX_GetCurrentEvents_Data&) = delete;
  ZVX_GetCurrentEvents_Data& operator=(const ZVX_GetCurrentEvents_Data&) = delete;

  // Fills the record from one open event (called under the resource lock).
  void Populate_CurEv(AGFCurEvent* event);
  // Empties the record for reuse.
  void Init();

  ZVX_GetCurrentEvents_Data* next = nullptr;
  char sys_name[4];
  char host_name[48];
  char qmname[48];
  char event_id[8];
  char put_date[8];
  char put_time[8];
  int32_t event_type = 0;
  int32_t reset_type = 0;
  char resource_name[48];
  char event_qmname[48];
  int32_t reason_qualifier = 0;
  int32_t appl_type = 0;
  char appl_name[28];
  int32_t parm_count = 0;
  int32_t msg_length = 0;
  unsigned char* msg_bytes = nullptr;
};

// The cursor of the one-record-per-call reads.
class CurrentEventsIterator : public Iterator {
 public:
  // Takes the processor and its event count, unless the queue manager has ended.
  CurrentEventsIterator();
  // The event at the position, moving on; null at the end.
  AGFCurEvent* Next();

 private:
  CurrentEventProcessor* processor_ = nullptr;
  int32_t count_ = 0;
};

// Mode 0: a chain of copies of every open event (or of the one whose id
// matches eventId) in *record; takes the resource lock itself. Mode 1 starts a
// cursor in *iterator and returns the first record, mode 2 the next (the
// cursor and record freed and cleared after the last), mode 3 ends the cursor.
// Modes 1 and 2 are called with the resource lock held. queueManager and the
// fourth argument are not used.
void ZVX_GetCurrentEvents(const char* eventId, const char* queueManager, ZVX_GetCurrentEvents_Data** record, int,
                          void** iterator, int mode);

// Destroys and frees every record of a chain; none does nothing.
void ZVX_FreeData(ZVX_GetCurrentEvents_Data* chain);

}  // namespace zvx
