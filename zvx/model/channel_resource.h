// One monitored channel (or cluster-queue-manager entry, type 254) with its
// running connections, and one such connection as its last status reply
// described it.
#pragma once

#include "rw/cstring.h"
#include "rw/tpslist.h"
#include "zvx/model/monitored_resource.h"

namespace zvx {

class ChannelResource;

// The agent's own channel type for an entry that stands for a cluster queue manager.
inline constexpr long kClusterQmgrChannelType = 254;

class ChannelConnectionResource : public MonitoredResource {
 public:
  ChannelConnectionResource(const char* connectionName, ChannelResource* channel, VXManagerResource* owner);

  const char* ResourceName() const override { return connectionName_; }
  // The channel's name, then parameter 3506 with the connection name.
  void InsertResourceId(PCFMessage& message) const override;
  long DeleteResourceCommand() const override { return -2002; }
  ChannelResource* Channel() const { return channel_; }

 private:
  char connectionName_[265] = {};
  ChannelResource* channel_;
};

class ChannelResource : public MonitoredResource {
 public:
  // A lookup probe: ChannelResource("", 0, "", "", nullptr).
  ChannelResource(const char* channelName, long channelType, const char* clusterName, const char* clusQmgrName,
                  VXManagerResource* owner);
  ~ChannelResource() override;

  // Names and type; the model's lists order channels by the base operators.
  virtual bool operator==(const ChannelResource& other) const;
  virtual bool operator<(const ChannelResource& other) const;
  using MonitoredResource::operator==;
  using MonitoredResource::operator<;

  long ResourceSubtype() const override { return channelType_; }
  // The channel name padded to 20, then cluster and cluster queue-manager
  // names padded to 48 each once either was set.
  const char* ResourceName() const override { return key_; }
  // Records a channel-status reply on a connection.
  void ApplyStatusSample(Sample& sample) override;
  void InsertResourceId(PCFMessage& message) const override;
  long DeleteResourceCommand() const override { return -2001; }

  void SetChannelName(const char* name);
  void SetClusterName(const char* name);
  void SetClusQmgrName(const char* name);
  void SetChannelType(long type) { channelType_ = type; }
  const char* GetChannelName() const { return channelName_; }
  const char* GetClusterName() const { return clusterName_; }
  const char* GetClusQmgrName() const { return clusQmgrName_; }

  // Owned; oldest first. Consumed by the channel statistics.
  RWTPtrSlist<ChannelConnectionResource>& Connections() { return connections_; }
  const RWTPtrSlist<ChannelConnectionResource>& Connections() const { return connections_; }

 private:
  // Types that run as several instances at once get a connection per reply.
  bool runsManyInstances() const;
  void dropConnectionsOfEarlierCycles();

  char channelName_[21] = {};
  char clusterName_[49] = {};
  char clusQmgrName_[49] = {};
  long channelType_;
  RWTPtrSlist<ChannelConnectionResource> connections_;
  RWCString key_;
};

}  // namespace zvx
