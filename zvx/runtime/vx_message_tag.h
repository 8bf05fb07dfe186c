// The 4-byte tag by which the agent names a browsed message: a checksum over
// its whole descriptor, with Expiry and BackoutCount taken as 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zvx/runtime/memory_manager.h"

namespace zvx {

class VXMessage;

// The tag of a descriptor record as it lies in memory (Expiry and BackoutCount
// must already be 0 for a message tag).
uint32_t ComputeMessageTag(const unsigned char* record, size_t length);

class VXMessageUniqueifier : public CMMemoryManager {
 public:
  VXMessageUniqueifier() = default;
  // Computes the tag of the message's descriptor; the descriptor is left as it was.
  void SetMessageTag(const VXMessage& message);
  uint32_t Value() const;
  // The 4 tag bytes, most significant first (as the tables show them in hexadecimal).
  operator char const*() const { return reinterpret_cast<const char*>(tag_); }

 private:
  unsigned char tag_[4] = {};
};

}  // namespace zvx
