// The put date and time a queue manager stamps into a message descriptor:
// "YYYYMMDD" and "HHMMSSTH" (hundredths), in UTC on the platform clock.
#pragma once

#include "vx/vxc.h"

namespace vx {

void stampPutDateTime(VXMD& md);
// The same into 8-byte date and time fields of another structure (a dead-letter header).
void stampPutDateTime(char* date, char* time);

}  // namespace vx
