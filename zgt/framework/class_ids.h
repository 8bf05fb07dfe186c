// Class identifiers (isA) of the configuration agent's collectables. Those of
// the runtime and the data model count down from 32767; the framework's request
// classes lie in 32504 to 32511. A class without an id of its own answers its
// nearest base's.
#pragma once

#include "rw/collect.h"

namespace zgt {

inline constexpr RWClassID CMCollectableID = 0;
inline constexpr RWClassID CMAttributeID = 32767;
inline constexpr RWClassID CMThreadID = 32753;
inline constexpr RWClassID CMEventID = 32751;
inline constexpr RWClassID LockHolderID = 32748;
inline constexpr RWClassID CMConfigHandleID = 32745;
inline constexpr RWClassID CMThreadRecoveryEnvironmentElementID = 32738;
inline constexpr RWClassID CMAttributeSetID = 32728;
inline constexpr RWClassID CMLockID = 32725;
inline constexpr RWClassID CMComponentTraceEntryID = 32714;
inline constexpr RWClassID CMComponentTraceEntryArgumentID = 32713;
inline constexpr RWClassID CMAgentRequestID = 32511;
inline constexpr RWClassID CMAgentResourceRequestID = 32510;
inline constexpr RWClassID CMAgentApplicationID = 32509;
inline constexpr RWClassID CMAgentResourceRequestSetID = 32508;
inline constexpr RWClassID CMConnectedCfgSysID = 32507;
inline constexpr RWClassID CMSerializedObjectID = 32506;
inline constexpr RWClassID CMPartialAgentRequestID = 32505;
inline constexpr RWClassID CMAgentResourceResultID = 32504;

}  // namespace zgt
