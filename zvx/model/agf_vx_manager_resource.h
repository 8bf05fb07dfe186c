// The collection engine's queue-manager resource: the model's root plus the
// resource lock and the flags that the command server and the collection
// cycle share.
#pragma once

#include <cstdint>

#include "zvx/model/vx_manager_resource.h"
#include "zvx/runtime/lock.h"
#include "zvx/runtime/pcf_message_queue.h"

namespace zvx {

class AGFVXManagerResource : public VXManagerResource {
 public:
  using VXManagerResource::VXManagerResource;
  ~AGFVXManagerResource() override;

  // Held exclusively by the collection thread around every cycle; held by the
  // data access while it reads the model.
  CMLock ResourceLock;
  // 1 once the command-server probe was answered; the reply loop then yields
  // the lock every 3 seconds of reply traffic.
  int32_t CommandServerAvailable = 0;
  // Set when a reply failed with reason 33844.
  int32_t Reason33844 = 0;
  // The event messages of the current event cycle.
  PCFMessageQueue EventMessages;
};

// Set by main before the collection thread starts; deleted by main after it ended.
extern AGFVXManagerResource* pAGFVXManagerResource;

}  // namespace zvx
