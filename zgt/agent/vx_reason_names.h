// The published names of the middleware's reason codes, as the agent message
// log shows them.
#pragma once

namespace zgt {

// "VXRC_..." for 0 and the named reasons from 2001 to 2339; null for any other value.
const char* VXReasonName(int reason);

}  // namespace zgt
