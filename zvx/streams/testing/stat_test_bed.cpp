/*
 * Drives the queue and channel statistics histories with hand-built replies, without a real
 * collection thread. A test raises the cycle counter, applies replies to queues and channels, then
 * ends the cycle, which feeds the histories and drops resources that were not seen. The bed owns
 * the manager resource, installs it and the configuration as the global ones, and holds the
 * resource lock for its whole life.
 */
#include "zvx/streams/testing/stat_test_bed.h"

#include <memory>

#include "clock/clock.h"
#include "zvx/model/sample.h"

namespace zvx::testing {

namespace {

// Puts the name first, blank padded to width, then the integers, lists and strings, each group in
// ascending id order because the maps are sorted.
std::unique_ptr<PCFMessage> reply(long command, long nameId, const std::string& name, size_t width,
                                  const ReplyValues& values) {
  auto message = NewReply({command});
  message->NewParameter(nameId, Padded(name, width).c_str());
  for (const auto& [id, value] : values.integers) message->NewParameter(id, value);
  for (const auto& [id, list] : values.lists)
    message->NewParameterList(id, static_cast<long>(list.size()), list.data());
  for (const auto& [id, text] : values.strings) message->NewParameter(id, text.c_str());
  return message;
}

}  // namespace

StatTestBed::StatTestBed(int history, int aggrHist, int retainHist, int sampleInterval)
    : previousConfig_(pAGFBaseContainer), previousResource_(pAGFVXManagerResource) {
  config_.History = history;
  config_.SampInt = sampleInterval;
  resource_ = new AGFVXManagerResource("QMT", "REPLY");
  resource_->AGGRHIST = aggrHist;
  resource_->RETAINHIST = retainHist;
  resource_->SampleInterval = sampleInterval;
  resource_->Streams = &streams_;
  pAGFBaseContainer = &config_;
  pAGFVXManagerResource = resource_;
  // Taken here and released only in the destructor, so test code between them already runs under
  // the exclusive lock.
  resource_->ResourceLock.get(LockExclusive, WaitForLock);
}

StatTestBed::~StatTestBed() {
  resource_->ResourceLock.release(LockExclusive);
  // Detached before the delete because streams_ belongs to the bed, not to the resource. The
  // previous globals are back in place before the resource is freed.
  resource_->Streams = nullptr;
  pAGFVXManagerResource = previousResource_;
  pAGFBaseContainer = previousConfig_;
  delete resource_;
}

void StatTestBed::StartCycle() { ++resource_->CycleCounter; }

void StatTestBed::EndCycle() { EndCycleAt(agf::nowSeconds()); }

// Ends the cycle with a chosen time, so a test can control what the clean-ups see as now. The
// index moves on only when an entry is kept, since removal shifts the next entry into the same
// place.
void StatTestBed::EndCycleAt(time_t now) {
  AGFVXManagerResource& r = *resource_;
  for (size_t i = 0; i < r.Queues.entries();) {
    MonitoredResource* queue = r.Queues(i);
    // Needs a sample on each queue, which ReplyQueue applies right after inserting one. A queue
    // not stamped in this cycle is deleted unless its type is 1; of those kept, types 1 and 3 feed
    // the history.
    const int type = queue->getLastSample()->QueueType();
    if (queue->CycleStamp() != r.CycleCounter && type != 1) {
      delete r.Queues.removeAt(i);
      continue;
    }
    if (type == 1 || type == 3) streams_.QueueHistories.CollectHistory(static_cast<QueueResource*>(queue), r.CycleCounter);
    ++i;
  }
  streams_.QueueHistories.CleanUp(&r, now);
  for (size_t i = 0; i < r.Channels.entries();) {
    MonitoredResource* channel = r.Channels(i);
    // Collected before the stale check, so a cluster channel missing from this cycle still reaches
    // the history once before it is deleted. Stale channels of other subtypes stay.
    streams_.ChannelHistories.CollectHistory(static_cast<ChannelResource*>(channel), channel->ResourceSubtype(),
                                             r.CycleCounter);
    if (channel->CycleStamp() != r.CycleCounter && channel->ResourceSubtype() == kClusterQmgrChannelType) {
      delete r.Channels.removeAt(i);
      continue;
    }
    ++i;
  }
  streams_.ChannelHistories.CleanUp(&r, now);
  // Set last, after both histories have been fed and cleaned up.
  r.CompletedCycle = r.CycleCounter;
}

QueueResource* StatTestBed::ReplyQueue(const std::string& name, long type, const ReplyValues& values,
                                       int statistics) {
  char key[49];
  // The lookup compares 48 characters, so the key is blank padded: "Q1" is followed by 46 blanks.
  // A longer name is cut to 48.
  std::snprintf(key, sizeof key, "%-48s", name.c_str());
  auto* queue = static_cast<QueueResource*>(resource_->Queues.Find(key, 48, 0));
  if (queue == nullptr) {
    queue = new QueueResource(name.c_str(), type, 1, "", "", resource_, statistics);
    resource_->Queues.insert(queue);
  }
  ReplyValues all = values;
  // Overrides any value the caller gave for 20, so the reply agrees with the type argument.
  all.integers[20] = type;
  Sample sample(reply(13, 2016, name, 48, all).release());
  queue->ApplySample(sample);
  return queue;
}

void StatTestBed::QueueActivity(QueueResource* queue, long put, long got, long highDepth) {
  auto message = NewReply({17});
  message->NewParameter(2016, Padded(queue->GetQueueName(), 48).c_str());
  message->NewParameter(37, put);
  message->NewParameter(38, got);
  message->NewParameter(36, highDepth);
  queue->ApplyQueueStatistics(message.get());
}

ChannelResource* StatTestBed::ReplyChannel(const std::string& name, long type, const ReplyValues& values) {
  char key[21];
  std::snprintf(key, sizeof key, "%-20s", name.c_str());
  auto* channel = static_cast<ChannelResource*>(resource_->Channels.Find(key, 20, 0));
  if (channel == nullptr) {
    channel = new ChannelResource(name.c_str(), type, "", "", resource_);
    resource_->Channels.insert(channel);
  }
  ReplyValues all = values;
  // The cluster type is not sent as such: its reply carries 0 here and uses command 70 instead of
  // 25.
  all.integers[1511] = type == kClusterQmgrChannelType ? 0 : type;
  Sample sample(reply(type == kClusterQmgrChannelType ? 70 : 25, 3501, name, 20, all).release());
  channel->ApplySample(sample);
  return channel;
}

void StatTestBed::ReplyStatus(ChannelResource* channel, const std::string& connection, const ReplyValues& values) {
  ReplyValues all = values;
  // An empty connection leaves 3506 as values has it, so a test can omit the parameter or supply
  // its own text.
  if (!connection.empty()) all.strings[3506] = Padded(connection, 264);
  Sample sample(reply(42, 3501, channel->GetChannelName(), 20, all).release());
  channel->ApplyStatusSample(sample);
}

std::string Field(const char* field, size_t width) { return std::string(field, width); }

}  // namespace zvx::testing
