// The collection thread's statistics steps: the reader made at an initiation
// and the read of the statistics queue once per sample interval.
#pragma once

namespace zvx {

class AGFVXManagerResource;
class ZVX_ManagerStreams;

// With STATISTICSINFO REMOVE or BROWSE: sets the recent-sample count and, from
// command level 600 on, makes the reader when there is none.
void MakeStatisticsReader(AGFVXManagerResource& resource, ZVX_ManagerStreams& streams);
// Reads the statistics queue under the statistics lock and, when a message
// was read, drops the records no longer needed.
void CollectStatistics(ZVX_ManagerStreams& streams);

}  // namespace zvx
