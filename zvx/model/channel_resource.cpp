/*
 * Keeps a channel's names, its combined key and the connections its status replies describe. A
 * reply enters through ApplyStatusSample, which picks or creates a connection and hands the sample
 * on to it. Channel types that run many instances get a new connection for each reply, after those
 * of earlier cycles are deleted; other types go on using their first one. The channel owns its
 * connections and deletes them with itself.
 */
#include "zvx/model/channel_resource.h"

#include <cstring>

#include "zvx/model/queue_resource.h"
#include "zvx/model/vx_manager_resource.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {

namespace {
constexpr size_t kChannelWidth = 20;
constexpr size_t kClusterWidth = 48;
// 20 + 2 * 48 = 116: the channel name at 0, the cluster name at 20 and the cluster queue manager's
// name at 68.
constexpr size_t kClusterKeyLength = kChannelWidth + 2 * kClusterWidth;
constexpr size_t kConnectionWidth = 264;
constexpr long kParamChannelName = 3501;
constexpr long kParamConnectionName = 3506;
constexpr long kServer = 2, kReceiver = 3, kServerConnection = 7, kClusterReceiver = 8;
constexpr int kClassNameConnection = 9;

// Without a configuration container, server connections are recorded.
bool serverConnectionsIgnored() { return pAGFBaseContainer != nullptr && pAGFBaseContainer->SvrConn == 0; }
}  // namespace

ChannelConnectionResource::ChannelConnectionResource(const char* connectionName, ChannelResource* channel,
                                                     VXManagerResource* owner)
    : MonitoredResource(owner), channel_(channel) {
  CopyName(connectionName_, kConnectionWidth, connectionName);
}

void ChannelConnectionResource::InsertResourceId(PCFMessage& message) const {
  if (channel_ != nullptr) channel_->InsertResourceId(message);
  message.NewParameter(kParamConnectionName, connectionName_, static_cast<long>(std::strlen(connectionName_)), 0);
}

ChannelResource::ChannelResource(const char* channelName, long channelType, const char* clusterName,
                                 const char* clusQmgrName, VXManagerResource* owner)
    : MonitoredResource(owner), channelType_(0) {
  SetChannelName(channelName);
  channelType_ = channelType;
  SetClusterName(clusterName);
  SetClusQmgrName(clusQmgrName);
}

ChannelResource::~ChannelResource() { connections_.clearAndDestroy(); }

bool ChannelResource::operator==(const ChannelResource& other) const {
  return std::strcmp(channelName_, other.channelName_) == 0 && std::strcmp(clusterName_, other.clusterName_) == 0 &&
         std::strcmp(clusQmgrName_, other.clusQmgrName_) == 0 && channelType_ == other.channelType_;
}

// The first name that differs decides. The type takes no part in the order, though it does in
// equality.
bool ChannelResource::operator<(const ChannelResource& other) const {
  if (int c = std::strcmp(channelName_, other.channelName_); c != 0) return c < 0;
  if (int c = std::strcmp(clusterName_, other.clusterName_); c != 0) return c < 0;
  return std::strcmp(clusQmgrName_, other.clusQmgrName_) < 0;
}

void ChannelResource::SetChannelName(const char* name) {
  PlaceKeyField(key_, kChannelWidth, 0, kChannelWidth, name);
  CopyName(channelName_, kChannelWidth, name);
}

void ChannelResource::SetClusterName(const char* name) {
  CopyName(clusterName_, kClusterWidth, name);
  // An empty name adds no field, so a channel outside a cluster keeps its short key of 20
  // characters. The name must not be null, as its first character is read.
  if (name[0] != '\0') PlaceKeyField(key_, kClusterKeyLength, kChannelWidth, kClusterWidth, name);
}

void ChannelResource::SetClusQmgrName(const char* name) {
  CopyName(clusQmgrName_, kClusterWidth, name);
  if (name[0] != '\0') PlaceKeyField(key_, kClusterKeyLength, kChannelWidth + kClusterWidth, kClusterWidth, name);
}

void ChannelResource::InsertResourceId(PCFMessage& message) const {
  message.NewParameter(kParamChannelName, channelName_, static_cast<long>(std::strlen(channelName_)), 0);
}

bool ChannelResource::runsManyInstances() const {
  return channelType_ == kReceiver || channelType_ == kServerConnection || channelType_ == kClusterReceiver;
}

// Connections are consumed by the channel statistics in the cycle that made
// them; ones still here from an earlier cycle would otherwise pile up.
void ChannelResource::dropConnectionsOfEarlierCycles() {
  // Without an owner there is no cycle counter to compare with, so everything is kept.
  if (Owner() == nullptr) return;
  // The list is drained from the front, and the connections still current are parked here and then
  // put back in the same order, which keeps the oldest first.
  RWTPtrSlist<ChannelConnectionResource> current;
  while (ChannelConnectionResource* connection = connections_.get()) {
    if (connection->CycleStamp() == Owner()->CycleCounter)
      current.append(connection);
    else
      delete connection;
  }
  while (ChannelConnectionResource* connection = current.get()) connections_.append(connection);
}

void ChannelResource::ApplyStatusSample(Sample& sample) {
  char connectionName[kConnectionWidth + 1];
  sample.ConnectionName(connectionName, kConnectionWidth);
  // With SvrConn at 0 the reply is dropped before any connection is made or changed.
  if (channelType_ == kServerConnection && serverConnectionsIgnored()) return;

  ChannelConnectionResource* connection = nullptr;
  // Types with a single instance reuse the connection already there, so their list does not grow
  // with each reply.
  if (!runsManyInstances() && !connections_.isEmpty()) connection = connections_.first();
  if (connection == nullptr) {
    // A reply that names no partner makes no connection, except for server channels and the types
    // with many instances, which are recorded even with an empty name.
    if (connectionName[0] == '\0' && channelType_ != kServer && !runsManyInstances()) return;
    // Three replies for a receiver within one cycle stay side by side; the first reply of the next
    // cycle removes any of them still here.
    if (runsManyInstances()) dropConnectionsOfEarlierCycles();
    connection = new ChannelConnectionResource(connectionName, this, Owner());
    MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
    // An error pending in the handler counts as failure even when the object itself was built.
    if (connection == nullptr || !errors->IsOK()) {
      // Not appended: nothing else would ever free it.
      delete connection;
      // Only a shortage of memory is dealt with here; an error of another kind is left pending.
      if (errors->GetExpType() == ExpNoMemory) errors->HandleAndRemove(kClassNameConnection);
      return;
    }
    // From here on the channel owns the connection.
    connections_.append(connection);
  }
  connection->ApplySample(sample);
}

}  // namespace zvx
