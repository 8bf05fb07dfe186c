// The counts of the queue-manager summary, from the model's queues and channels.
#include <cstring>
#include <string>

#include "zvx/access/manager_summary.h"
#include "zvx/model/channel_resource.h"
#include "zvx/model/queue_resource.h"

namespace zvx {

namespace {

constexpr long kQueueReply = 2016;

enum QueueType : int { kLocal = 1, kAlias = 3, kRemote = 6, kCluster = 7 };
enum ChannelType : int {
  kSender = 1,
  kServer = 2,
  kReceiver = 3,
  kRequester = 4,
  kClientConnection = 6,
  kServerConnection = 7,
  kClusterReceiver = 8,
  kClusterSender = 9,
};

int queueValue(const MonitoredResource* queue, long id) { return queue->getLastSample()->Find(kQueueReply, id); }

// The name without trailing blanks and NULs, at most width characters.
std::string trimmed(const char* text, size_t width) {
  // strnlen stops at the first NUL or at width, so text need not be terminated. For an all-blank
  // name find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves an empty string.
  std::string name(text, strnlen(text, width));
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

// The monitored base queue of an alias queue, or null.
const MonitoredResource* baseQueueOf(const MonitoredResource* alias, const MonitoredResourceQueue& queues) {
  char* base = nullptr;
  const int length = alias->getLastSample()->Find(2002L, &base);
  if (base == nullptr || length <= 0) return nullptr;
  const std::string name = trimmed(base, static_cast<size_t>(length < 48 ? length : 48));
  if (name.empty()) return nullptr;
  // The lookup takes a full-width key, so REAL.DLQ is trimmed to 8 characters and then
  // blank-filled again to 48.
  std::string key = name;
  key.resize(48, ' ');
  return queues.Find(key.c_str(), 0, 0);
}

int channelValue(const MonitoredResource* resource, long id) {
  long value = 0;
  // A parameter the sample lacks reads as 0, which matches neither a definition type from 1 to 4
  // nor the in-doubt value 1.
  return resource->getLastSample()->Find(id, &value) ? static_cast<int>(value) : 0;
}

}  // namespace

void ZVX_GetManager_Data::PopulateQueueData(MonitoredResource* resource, const MonitoredResourceQueue& queues,
                                            const char* dlqName) {
  auto* queue = static_cast<QueueResource*>(resource);
  const int type = resource->getLastSample()->QueueType();
  // This comes before the type switch because an alias returns from there early. The last
  // condition keeps a blank dead-letter name from matching a blank queue name.
  if (dlqName != nullptr && trimmed(queue->GetQueueName(), 48) == trimmed(dlqName, 48) &&
      !trimmed(dlqName, 48).empty()) {
    // An alias is followed one step only. Without a monitored base both depths keep what they
    // held, zero after Reset.
    const MonitoredResource* source = type == kAlias ? baseQueueOf(resource, queues) : resource;
    if (source != nullptr) {
      dlq_depth = queueValue(source, 3);
      dlq_maxdp = queueValue(source, 15);
    }
  }
  switch (type) {
    case kAlias: ++q_alias; return;
    case kRemote: ++q_remote; return;
    case kCluster: ++q_cluster; return;
    case kLocal: break;
    // Any other type, such as 2, enters no count, not even q_msgs.
    default: return;
  }
  ++q_local;
  if (queueValue(resource, 12) == 1) ++q_xmit;
  switch (queueValue(resource, 7)) {
    case 1: ++q_predef; break;
    case 2: ++q_perm_dyn; break;
    case 3: ++q_temp_dyn; break;
    default: break;
  }
  // The two parameters are counted separately, so a queue with both non-zero adds 2.
  if (queueValue(resource, 17) != 0) ++q_open;
  if (queueValue(resource, 18) != 0) ++q_open;
  const int depth = queueValue(resource, 3);
  // The product is formed in double because two large int values could overflow. A maximum of 5000
  // and a limit of 80 give 400000 / 100 = 4000, so depth 4000 counts and 3999 does not. If either
  // factor is 0 the threshold is 0 and even an empty queue counts.
  const double product = static_cast<double>(queueValue(resource, 15)) * queueValue(resource, 40);
  const double threshold = product == 0 ? 0 : product / 100.0;
  if (depth >= threshold) ++q_hidep_c;
  q_msgs += depth;
  if (queueValue(resource, 9) == 1) ++q_get_inh;
  if (queueValue(resource, 10) == 1) ++q_put_inh;
}

void ZVX_GetManager_Data::PopulateChannelData(ChannelResource* channel) {
  const long subtype = channel->ResourceSubtype();
  const bool clusterQmgr = subtype == kClusterQmgrChannelType;
  const int definitionType = clusterQmgr ? channelValue(channel, 1084) : 0;
  if (clusterQmgr) {
    if (definitionType == 1 || definitionType == 4) ++ch_clusesn;
    if (definitionType == 2) ++ch_clusasn;
    if (definitionType == 3) ++ch_clusrcv;
  }
  const auto& instances = channel->Connections();
  // A channel without instances is finished here, so one call adds to the inactive or to the
  // active counts, never to both.
  if (instances.entries() == 0) {
    if (!clusterQmgr && subtype != kClientConnection) ++ch_tinact;
    if (subtype == kSender || subtype == kClusterSender) ++ch_sendina;
    if (subtype == kServer) ++ch_servina;
    if (subtype == kReceiver || subtype == kClusterReceiver) ++ch_recvina;
    if (subtype == kRequester) ++ch_reqina;
    return;
  }
  if (clusterQmgr && definitionType == 2) ++ch_autocl;
  // This adds instances, while ch_tact takes one per channel: three connections on one channel
  // give 3 here and 1 there.
  if (subtype == kServerConnection) ch_svrconn += static_cast<int32_t>(instances.entries());
  for (size_t i = 0; i < instances.entries(); ++i)
    if (channelValue(instances.at(i), 1528) == 1) ++ch_tdoubt;
  ++ch_tact;
  if (subtype == kSender || subtype == kClusterSender) ++ch_sendact;
  if (subtype == kServer) ++ch_servact;
  if (subtype == kReceiver || subtype == kClusterReceiver) ++ch_recvact;
  if (subtype == kRequester || subtype == kClientConnection) ++ch_reqact;
}

}  // namespace zvx
