// Release of the copies that the data access hands out: one overload per
// record type, each releasing a whole chain.
#pragma once

namespace zvx {

class ZVX_GetManager_Data;

// Frees the chain of summary copies; none does nothing.
void ZVX_FreeData(ZVX_GetManager_Data* chain);

}  // namespace zvx
