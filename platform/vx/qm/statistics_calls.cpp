// The statistics interval of the queue manager: noticed at the next call after
// STATINT seconds on the platform clock (or ended by the scenario control), it
// writes the VXI, queue and channel statistics messages that the queue
// manager's STATVXI, STATQ and STATCHL ask for, and starts the next one.
#include <algorithm>

#include "vx/qm/events.h"
#include "vx/qm/queue_manager.h"

namespace vx::qm {

namespace {

constexpr VXLONG kChannelType = 1511;
constexpr VXLONG kConnectionName = 3506;
constexpr VXLONG kRemoteQMgrName = 2017;
constexpr VXLONG kStatQMgr = -3;
constexpr VXLONG kStatOff = 0;
constexpr VXLONG kStatOn = 1;
constexpr int64_t kDefaultIntervalSeconds = 1800;

// A missing attribute and one of another type both give an empty string, so callers test only for
// emptiness.
std::string textAttribute(const AttrMap& attributes, VXLONG id) {
  auto found = attributes.find(id);
  return found != attributes.end() && found->second.type == VXCFT_STRING ? found->second.trimmed() : std::string();
}

statistics::ChannelCounters countersOf(const ChannelInstance& instance) {
  using events::intAttribute;
  statistics::ChannelCounters c;
  c.messages = intAttribute(instance.values, statistics::kChannelMessages, 0);
  // The first counter is widened before the addition, so bytes sent plus bytes received is summed
  // in 64 bits.
  c.bytes = static_cast<int64_t>(intAttribute(instance.values, statistics::kChannelBytesSent, 0)) +
            intAttribute(instance.values, statistics::kChannelBytesReceived, 0);
  c.batches = intAttribute(instance.values, statistics::kChannelBatches, 0);
  return c;
}

}  // namespace

// The depth is the size of the message list at the moment of the call. Unknown names and queues
// that are not local leave the interval unchanged.
void QueueManager::noteDepthLocked(const std::string& queue) {
  auto q = queues_.find(queue);
  if (q != queues_.end() && q->second.isLocal())
    statistics::noteDepth(statistics_, queue, static_cast<int32_t>(q->second.messages.size()));
}

int32_t QueueManager::applicationConnectionsLocked() const {
  return static_cast<int32_t>(std::count_if(connections_.begin(), connections_.end(), [](const auto& entry) {
    return entry.second.info.binding != "internal";
  }));
}

// Each call moves the baseline in channelCountersBefore_ to the present counters, so it may run
// only once per interval: a second call straight after would report differences of 0.
std::vector<statistics::ChannelGroup> QueueManager::channelGroupsLocked() {
  std::vector<statistics::ChannelGroup> groups;
  std::map<statistics::InstanceKey, statistics::ChannelCounters> now;
  const auto& definitions = definitions_.objects[ObjectKind::Channel];
  for (const auto& [channel, instances] : runtime_.channels) {
    auto definition = definitions.find(channel);
    for (const auto& [connection, instance] : instances) {
      // An instance that is not running gets no group and no entry in the new baseline, so its
      // next appearance is measured from zero.
      if (instance.status != VXCHS_RUNNING) continue;
      const statistics::ChannelCounters counters = countersOf(instance);
      now[{channel, connection}] = counters;
      statistics::ChannelGroup g;
      g.name = channel;
      g.connectionName = connection;
      if (definition != definitions.end()) {
        g.channelType = events::intAttribute(definition->second.attributes, kChannelType, 0);
        // Only the name shown in the group falls back to the definition; the baseline stays keyed
        // by the instance's own connection name, even when that is empty.
        if (g.connectionName.empty()) g.connectionName = textAttribute(definition->second.attributes, kConnectionName);
      }
      g.remoteQMgr = textAttribute(instance.values, kRemoteQMgrName);
      const statistics::ChannelCounters before = channelCountersBefore_[{channel, connection}];
      // Counters that fell since the last interval give 0 instead of a negative difference: 100
      // before and 30 now count as 0, and the next interval measures from 30.
      g.since.messages = std::max<int64_t>(0, counters.messages - before.messages);
      g.since.bytes = std::max<int64_t>(0, counters.bytes - before.bytes);
      g.since.batches = std::max<int64_t>(0, counters.batches - before.batches);
      groups.push_back(std::move(g));
    }
  }
  channelCountersBefore_ = std::move(now);
  return groups;
}

// The caller must hold mutex_. With force the elapsed time is not checked, but the switches still
// decide which messages are written.
void QueueManager::statisticsIntervalLocked(bool force) {
  using events::intAttribute;
  const int64_t now = clockMs();
  // An empty start date means that no interval has begun, so even a forced end only starts one and
  // writes nothing.
  if (statistics_.startDate.empty()) {
    // The first interval starts with the first call; channel counters count from here.
    stamp(statistics_.startDate, statistics_.startTime);
    statistics_.startMs = now;
    statistics_.highestConnections = applicationConnectionsLocked();
    channelGroupsLocked();
    return;
  }
  const int64_t seconds = intAttribute(attributes_.extra, statistics::kStatInterval, kDefaultIntervalSeconds);
  // With 1800 seconds the interval ends once 1,800,000 ms or more have passed.
  if (!force && now - statistics_.startMs < seconds * 1000) return;
  statistics::Ending end{attributes_.name, attributes_.commandLevel, "", ""};
  stamp(end.endDate, end.endTime);
  if (intAttribute(attributes_.extra, statistics::kStatVXI, kStatOff) == kStatOn)
    putAdminLocked(statistics::kStatisticsQueue, statistics::vxiMessage(statistics_, end));
  if (intAttribute(attributes_.extra, statistics::kStatQueues, kStatOff) == kStatOn) {
    std::map<std::string, accounting::QueueUse> counted;
    for (const auto& [name, q] : statistics_.calls.queues) {
      auto defined = queues_.find(name);
      // A queue that no longer exists is treated as following the queue manager, so its use in
      // this interval is still reported.
      const VXLONG setting = defined == queues_.end()
                                 ? kStatQMgr
                                 : intAttribute(defined->second.extra, statistics::kStatQueues, kStatQMgr);
      if (setting == kStatQMgr || setting == kStatOn) counted.emplace(name, q);
    }
    if (!counted.empty())
      putAdminLocked(statistics::kStatisticsQueue, statistics::queueMessage(statistics_, end, counted));
  }
  // Called even when channel statistics are off, so that the baseline moves on and switching them
  // on later does not report the traffic of earlier intervals.
  const std::vector<statistics::ChannelGroup> channels = channelGroupsLocked();
  if (intAttribute(attributes_.extra, statistics::kStatChannels, kStatOff) != kStatOff && !channels.empty())
    putAdminLocked(statistics::kStatisticsQueue, statistics::channelMessage(statistics_, end, channels));
  statistics_ = statistics::Interval{};
  statistics_.startMs = now;
  // The new interval takes over the end stamp as its start, so the written intervals join without
  // a gap. Connections still open seed the new highest count.
  statistics_.startDate = end.endDate;
  statistics_.startTime = end.endTime;
  statistics_.highestConnections = applicationConnectionsLocked();
}

void QueueManager::endStatisticsInterval() {
  // The mutex is not recursive, so this must not be called with it already held.
  std::lock_guard<std::mutex> lock(mutex_);
  statisticsIntervalLocked(true);
}

}  // namespace vx::qm
