// Statistics of the queue manager: the calls of all its applications, the
// activity of each queue and of each running channel instance, counted per
// statistics interval and written as PCF messages (commands 164, 165 and 166)
// to the statistics queue when the interval ends.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vx/qm/accounting.h"

namespace vx::qm::statistics {

inline constexpr const char* kStatisticsQueue = "SYSTEM.ADMIN.STATISTICS.QUEUE";

// Queue-manager, queue and channel attributes that switch statistics.
enum : VXLONG { kStatVXI = 127, kStatQueues = 128, kStatChannels = 129, kStatInterval = 131 };
// Channel-instance status counters: messages, bytes sent, bytes received, batches.
enum : VXLONG { kChannelMessages = 1534, kChannelBytesSent = 1535, kChannelBytesReceived = 1536, kChannelBatches = 1537 };

// Disconnects: normal, implicit (abnormal end of the application), by the queue manager.
enum : int { kDisconnectNormal = 0, kDisconnectImplicit = 1, kDisconnectByQMgr = 2 };

// A channel instance's status counters.
struct ChannelCounters {
  int64_t messages = 0, bytes = 0, batches = 0;
};
// A channel instance: channel name and connection name.
using InstanceKey = std::pair<std::string, std::string>;

// The counts of one statistics interval, kept apart from the queue statistics
// that the reset command and the events reset.
struct Interval {
  int64_t startMs = 0;
  std::string startDate, startTime;
  int32_t connects = 0, connectFails = 0, highestConnections = 0;
  int32_t disconnects[3] = {};
  accounting::Counts calls;  // calls.queues: the queues used, by name
  // Lowest and highest depth of each queue used in the interval.
  std::map<std::string, std::pair<int32_t, int32_t>> depths;
};

// One running channel instance as its group describes it.
struct ChannelGroup {
  std::string name, remoteQMgr, connectionName;
  VXLONG channelType = 0;
  ChannelCounters since;  // the differences to the previous interval
};

struct Ending {
  std::string qmgrName;
  VXLONG commandLevel;
  std::string endDate, endTime;
};

// Widens the queue's lowest and highest depth of the interval by a depth it had.
void noteDepth(Interval& interval, const std::string& queue, int32_t depth);

pcf::Message vxiMessage(const Interval& interval, const Ending& end);
// A group for every queue in uses.
pcf::Message queueMessage(const Interval& interval, const Ending& end,
                          const std::map<std::string, accounting::QueueUse>& uses);
pcf::Message channelMessage(const Interval& interval, const Ending& end, const std::vector<ChannelGroup>& groups);

}  // namespace vx::qm::statistics
