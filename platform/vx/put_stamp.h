// The put date and time a queue manager stamps into a message descriptor:
// "YYYYMMDD" and "HHMMSSTH" (hundredths), in UTC on the platform clock.
#pragma once

#include "vx/vxc.h"

namespace vx {

void stampPutDateTime(VXMD& md);

}  // namespace vx
