// The queue-manager summary as the collection thread keeps it and as the
// collectors see it. The collection thread changes the working record only
// while it holds the resource lock, and publishes it as a snapshot at
// consistent points; a copy for a collector comes from the snapshot, so it
// never shows a half-updated cycle and never waits for one.
#pragma once

#include "zvx/access/manager_summary.h"

namespace zvx {

// The monitored queue manager's working summary (the collection thread's,
// changed only under the resource lock).
ZVX_GetManager_Data& ZVX_ManagerSummary();

// Copies the working summary into the published snapshot. The collection
// thread calls it while holding the resource lock, at the end of every sample
// cycle and after every other change the tables should show (InitNames, Init,
// status changes).
void ZVX_PublishManager();

// A new copy of the summary in *data (next none), released with ZVX_FreeData.
// When the resource lock is free (or already the caller's), first parses the
// queue manager's last reply into the working summary (when force is non-zero
// or no reply was parsed yet), sets the version once, and publishes; it never
// waits for the lock. name is not used.
void ZVX_GetManager(const char* name, ZVX_GetManager_Data** data, int force);

}  // namespace zvx
