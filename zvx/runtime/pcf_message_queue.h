// An owning list of PCF messages in arrival order (the event messages of one cycle).
#pragma once

#include "rw/tpdlist.h"
#include "zvx/runtime/memory_manager.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {

class PCFMessageQueue : public CMMemoryManager {
 public:
  PCFMessageQueue() = default;
  ~PCFMessageQueue() { list.clearAndDestroy(); }
  PCFMessageQueue(const PCFMessageQueue&) = delete;
  PCFMessageQueue& operator=(const PCFMessageQueue&) = delete;

  // The users work on the list directly; it owns the messages in it.
  RWTPtrDlist<PCFMessage> list;
};

}  // namespace zvx
