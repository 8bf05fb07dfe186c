// A queue manager's model in the test process for the statistics histories:
// the configuration, the manager resource with its streams holder, queues and
// channels whose replies are built here, and the resource lock held by the
// test thread as the collection thread and the collectors hold it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/channel_resource.h"
#include "zvx/model/queue_resource.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/streams/manager_streams.h"

namespace zvx::testing {

// Parameters of one reply: integers, integer lists and strings by id.
struct ReplyValues {
  std::map<long, long> integers;
  std::map<long, std::vector<long>> lists;
  std::map<long, std::string> strings;
};

class StatTestBed {
 public:
  // HISTORY(YES|NO), AGGRHIST, RETAINHIST and SAMPINT of the queue manager.
  explicit StatTestBed(int history = 0, int aggrHist = 15, int retainHist = 120, int sampleInterval = 60);
  ~StatTestBed();
  StatTestBed(const StatTestBed&) = delete;
  StatTestBed& operator=(const StatTestBed&) = delete;

  // Raises the cycle counter, as a sample starts.
  void StartCycle();
  // Feeds the histories as the end of a sample does (MaintainQueues,
  // MaintainChannels with their clean-ups) and completes the cycle.
  void EndCycle();
  void EndCycleAt(time_t now);

  // The monitored queue (made on first use) with an inquire-queue reply of this cycle.
  QueueResource* ReplyQueue(const std::string& name, long type, const ReplyValues& values = {}, int statistics = 0);
  // Adds to the queue's statistics counters as a reset-statistics reply does.
  void QueueActivity(QueueResource* queue, long put, long got, long highDepth);
  // The monitored channel (made on first use) with its definition reply of this cycle.
  ChannelResource* ReplyChannel(const std::string& name, long type, const ReplyValues& values = {});
  // One channel-status reply of this cycle for a running instance.
  void ReplyStatus(ChannelResource* channel, const std::string& connection, const ReplyValues& values);

  AGFQueueStatsQueue& queues() { return streams_.QueueHistories; }
  AGFChannelStatsQueue& channels() { return streams_.ChannelHistories; }
  AGFVXManagerResource& manager() { return *resource_; }
  AGFBaseContainer& config() { return config_; }

 private:
  ModelTestEnvironment environment_;
  AGFBaseContainer config_;
  AGFVXManagerResource* resource_;
  ZVX_ManagerStreams streams_;
  AGFBaseContainer* previousConfig_;
  AGFVXManagerResource* previousResource_;
};

// The text of a fixed-width field.
std::string Field(const char* field, size_t width);

}  // namespace zvx::testing
