// The origin node: the name of the managed system that every row carries,
// built once from the queue-manager name and SET AGENT, registered with the
// framework and kept in one record.
#pragma once

#include <cstdint>

#include "zvx/runtime/memory_manager.h"

namespace zvx {

class ZVX_Originnode_Data : public CMMemoryManager {
 public:
  // qmgrName and hostName are read for at most 48 characters (up to a NUL).
  // Registers the host name (or, with QNAGF_HOSTNAME set, subsystem id and
  // node type) with the framework and keeps the origin node it reports.
  ZVX_Originnode_Data(const char* qmgrName, const char* hostName, int platform, int kind, int ccsid);

  char originnode[128];  // blank-padded, no NUL
  char qmname[48];
  char host_name[48];
  int32_t platform;
  int32_t kind;  // 2: message manipulation refused
  int32_t ccsid;
};

// The monitored queue manager's record; none until the collection thread has
// made it. The argument is not used.
ZVX_Originnode_Data* ZVX_FindOriginNode(const char* destination);
// Copies the 128-character origin node into out, or 128 blanks without a
// record. No NUL; the first three arguments are not used.
void ZVX_GetOriginnode(const char* unused1, const char* unused2, long unused3, char* out);

// The collection thread hands over the record it made; the data access owns it
// from then on. A record handed over earlier stays valid (collectors keep its
// address for their request's life) until ZVX_ReleaseOriginNode.
void ZVX_SetOriginNode(ZVX_Originnode_Data* record);
// Frees every record handed over; start-up calls it after the agent threads ended.
void ZVX_ReleaseOriginNode();

}  // namespace zvx
