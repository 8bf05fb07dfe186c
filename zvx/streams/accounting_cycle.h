// The collection thread's accounting steps: the reader made at an initiation
// and the read of the accounting queue once per sample interval.
#pragma once

namespace zvx {

class AGFVXManagerResource;
class ZVX_ManagerStreams;

// With ACCOUNTINGINFO REMOVE or BROWSE: sets the recent-sample count and, from
// command level 600 on, makes the reader when there is none.
void MakeAccountingReader(AGFVXManagerResource& resource, ZVX_ManagerStreams& streams);
// Reads the accounting queue under the accounting lock and, when a message
// was read, drops the records no longer needed.
void CollectAccounting(ZVX_ManagerStreams& streams);

}  // namespace zvx
