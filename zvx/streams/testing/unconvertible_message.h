// Messages the stand-in queue manager cannot convert to the agent's encoding
// and character set: a get returns them as they are, in their own encoding
// and CCSID (the readers' tests put one between two good messages).
#pragma once

#include "vx/vxc.h"

namespace zvx::testing {

struct Unconvertible {
  const char* name;
  long encoding;
  long ccsid;
};

inline constexpr Unconvertible kUnconvertible[] = {
    {"other integers", VXENC_NORMAL, 0},
    {"other characters", VXENC_NATIVE, 500},
};

// Gives the message a format the queue manager has no conversion for, in the case's encoding and CCSID.
template <class Message>
void makeUnconvertible(Message& message, const Unconvertible& c) {
  message.SetFormat("ZVXODD  ");
  message.SetEncoding(c.encoding);
  message.SetCodedCharSetId(c.ccsid);
}

}  // namespace zvx::testing
