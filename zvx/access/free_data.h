// Release of the copies that the data access hands out: one overload per
// record type, each releasing a whole chain.
#pragma once

namespace zvx {

class ZVX_GetManager_Data;
class MessageManRequest;

// Frees the chain of summary copies; none does nothing.
void ZVX_FreeData(ZVX_GetManager_Data* chain);
// Destroys one message-manipulation request (its results and any open queue).
void ZVX_FreeData(MessageManRequest* request);

}  // namespace zvx
