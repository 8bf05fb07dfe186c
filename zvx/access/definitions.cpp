#include "zvx/access/definitions.h"

#include <cstring>

#include "zvx/access/access_log.h"
#include "zvx/access/field_format.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/channel_resource.h"
#include "zvx/model/queue_resource.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {

namespace {

// One parameter of a reply into the record's field of that parameter; the
// later of two parameters with one target wins.
template <typename Record>
class ReplyParser {
 public:
  explicit ReplyParser(Record& record) : record_(record) {}

  void walk(PCFMessage* reply, void (*apply)(ReplyParser&, PCFMessageIterator&)) {
    if (reply == nullptr) return;
    const int count = reply->NumberParameters();
    PCFMessageIterator parameter(reply);
    for (int i = 0; i < count && parameter.Parameter() != 0; ++i, ++parameter) apply(*this, parameter);
  }

  bool integer(PCFMessageIterator& parameter, long id, int32_t Record::*field) {
    if (parameter.Type() != kPCFInteger || parameter.Parameter() != id) return false;
    record_.*field = parameter.Value();
    return true;
  }

  template <size_t N>
  bool string(PCFMessageIterator& parameter, long id, char (Record::*field)[N]) {
    if (parameter.Type() != kPCFString || parameter.Parameter() != id) return false;
    const int length = parameter.StringLength();
    if (length > 0) FillString(record_.*field, parameter.Strings(), static_cast<int>(N), length);
    return true;
  }

 private:
  Record& record_;
};

using QueueRecord = ZVX_GetQueueDefinitions_Data;
using ChannelRecord = ZVX_GetChannelDefinitions_Data;

void applyQueueParameter(ReplyParser<QueueRecord>& p, PCFMessageIterator& m) {
  p.integer(m, 5, &QueueRecord::qdefper) || p.integer(m, 6, &QueueRecord::qdefprio) ||
      p.integer(m, 20, &QueueRecord::qtype) || p.integer(m, 10, &QueueRecord::qput_inh) ||
      p.integer(m, 9, &QueueRecord::qget_inh) || p.integer(m, 7, &QueueRecord::qdeftype) ||
      p.integer(m, 59, &QueueRecord::qdeftype) || p.integer(m, 12, &QueueRecord::qusage) ||
      p.string(m, 2016, &QueueRecord::qname) || p.string(m, 2013, &QueueRecord::qdesc) ||
      p.string(m, 2029, &QueueRecord::qcluster) || p.string(m, 2030, &QueueRecord::qclusnl) ||
      p.string(m, 2027, &QueueRecord::altdate) || p.string(m, 2028, &QueueRecord::alttime) ||
      p.string(m, 2004, &QueueRecord::crdate) || p.string(m, 2037, &QueueRecord::crdate) ||
      p.string(m, 2005, &QueueRecord::crtime) || p.string(m, 2038, &QueueRecord::crtime) ||
      p.string(m, 2031, &QueueRecord::qclusqmgr);
}

void applyChannelParameter(ReplyParser<ChannelRecord>& p, PCFMessageIterator& m) {
  p.integer(m, 1511, &ChannelRecord::chtype) || p.integer(m, 1501, &ChannelRecord::chtrtype) ||
      p.integer(m, 1502, &ChannelRecord::chbatsize) || p.integer(m, 1510, &ChannelRecord::chmaxml) ||
      p.integer(m, 1085, &ChannelRecord::clqmtype) || p.integer(m, 1087, &ChannelRecord::suspend) ||
      p.integer(m, 1084, &ChannelRecord::cldeftype) || p.string(m, 3501, &ChannelRecord::chname) ||
      p.string(m, 3502, &ChannelRecord::chdesc) || p.string(m, 3506, &ChannelRecord::chconnam) ||
      p.string(m, 2030, &ChannelRecord::clusnl) || p.string(m, 2031, &ChannelRecord::clusqmgr) ||
      p.string(m, 2029, &ChannelRecord::cluster) || p.string(m, 2027, &ChannelRecord::altdate) ||
      p.string(m, 2028, &ChannelRecord::alttime) || p.string(m, 2037, &ChannelRecord::cldate) ||
      p.string(m, 2038, &ChannelRecord::cltime);
}

PCFMessage* lastReply(MonitoredResource* resource) { return resource->getLastSample()->GetPCFRef(); }

int isCurrent(const MonitoredResource* resource) {
  return pAGFVXManagerResource != nullptr && resource->CycleStamp() == pAGFVXManagerResource->CycleCounter ? 1 : 0;
}

const char* text(const char* value) { return value != nullptr ? value : ""; }

// Whether a resource with these cluster names answers the requested ones.
bool clusterMatches(const char* cluster, const char* clusterQmgr, const char* wantedCluster,
                    const char* wantedClusterQmgr) {
  if (text(wantedClusterQmgr)[0] == '\0') return true;
  return std::strcmp(cluster, text(wantedCluster)) == 0 && std::strcmp(clusterQmgr, wantedClusterQmgr) == 0;
}

void fillQueue(QueueRecord& record, MonitoredResource* queue) {
  record.Parse_Q_Data(lastReply(queue));
  record.current = isCurrent(queue);
}

void fillChannel(ChannelRecord& record, MonitoredResource* channel) {
  record.Parse_Channel_Data(lastReply(channel));
  record.current = isCurrent(channel);
  if (record.chtype == 0) record.chtype = static_cast<int32_t>(channel->ResourceSubtype());
}

bool selected(const MonitoredResource* channel, ChannelDefType selector) {
  const bool clusterQmgr = channel->ResourceSubtype() == kClusterQmgrChannelType;
  if (selector == ChannelDefDefined) return !clusterQmgr;
  if (selector == ChannelDefClusterQmgr) return clusterQmgr;
  return true;
}

// The resource lock of the monitored queue manager for one scope.
class ResourceLockHold {
 public:
  ResourceLockHold() { pAGFVXManagerResource->ResourceLock.get(LockExclusive, WaitForLock); }
  ~ResourceLockHold() { pAGFVXManagerResource->ResourceLock.release(LockExclusive); }
  ResourceLockHold(const ResourceLockHold&) = delete;
  ResourceLockHold& operator=(const ResourceLockHold&) = delete;
};

template <typename Record, typename Cursor>
void endWalk(Record** data, void** iterator) {
  delete static_cast<Cursor*>(*iterator);
  delete *data;
  *iterator = nullptr;
  *data = nullptr;
}

MonitoredResource* nextOf(const MonitoredResourceQueue* list, Iterator& cursor) {
  if (list == nullptr || cursor.position >= list->entries()) return nullptr;
  return (*list)(cursor.position++);
}

}  // namespace

void ZVX_GetQueueDefinitions_Data::Init() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  next = nullptr;
  std::memset(qcluster, ' ', sizeof qcluster);
  std::memset(qclusnl, ' ', sizeof qclusnl);
  std::memset(qclusqmgr, ' ', sizeof qclusqmgr);
}

void ZVX_GetQueueDefinitions_Data::Parse_Q_Data(PCFMessage* reply) {
  ReplyParser<QueueRecord>(*this).walk(reply, applyQueueParameter);
}

void ZVX_GetChannelDefinitions_Data::Init() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  next = nullptr;
  chbatsize = -1;
  std::memset(clusnl, ' ', sizeof clusnl);
  std::memset(clusqmgr, ' ', sizeof clusqmgr);
  std::memset(cluster, ' ', sizeof cluster);
  clqmtype = suspend = cldeftype = 255;
}

void ZVX_GetChannelDefinitions_Data::Parse_Channel_Data(PCFMessage* reply) {
  ReplyParser<ChannelRecord>(*this).walk(reply, applyChannelParameter);
}

MonitoredResource* QDefinitionsIterator::Next() {
  return nextOf(pAGFVXManagerResource != nullptr ? &pAGFVXManagerResource->Queues : nullptr, *this);
}

MonitoredResource* ChannelDefinitionsIterator::Next() {
  return nextOf(pAGFVXManagerResource != nullptr ? &pAGFVXManagerResource->Channels : nullptr, *this);
}

void ZVX_GetQueueDefinitions(const char* queueName, const char*, const char* clusterName,
                             const char* clusterQmgrName, ZVX_GetQueueDefinitions_Data** data, int, void** iterator,
                             int mode, unsigned long*) {
  if (mode == 3) {
    endWalk<QueueRecord, QDefinitionsIterator>(data, iterator);
    return;
  }
  if (mode == 0) {
    *data = nullptr;
    if (pAGFVXManagerResource == nullptr || text(queueName)[0] == '\0') return;
    ResourceLockHold hold;
    const MonitoredResourceQueue& queues = pAGFVXManagerResource->Queues;
    for (size_t i = 0; i < queues.entries(); ++i) {
      auto* queue = static_cast<QueueResource*>(queues(i));
      if (std::strcmp(queue->GetQueueName(), queueName) != 0 ||
          !clusterMatches(queue->GetClusterName(), queue->GetClusQmgrName(), clusterName, clusterQmgrName))
        continue;
      auto* record = new QueueRecord();
      if (record == nullptr) {
        MAGFExceptionHandler::Get()->TerminateOnNew("ZVX_GetQueueDefinitions_Data");
        return;
      }
      fillQueue(*record, queue);
      *data = record;
      return;
    }
    return;
  }
  if (mode == 1) {
    *data = nullptr;
    auto* cursor = new QDefinitionsIterator();
    if (cursor == nullptr) {
      AccessLogMessage(3, "Queue Definitions Iterator");
      return;
    }
    *iterator = cursor;
  }
  if (*iterator == nullptr) return;
  MonitoredResource* queue = static_cast<QDefinitionsIterator*>(*iterator)->Next();
  if (queue == nullptr) {
    endWalk<QueueRecord, QDefinitionsIterator>(data, iterator);
    return;
  }
  if (*data != nullptr) {
    (*data)->Init();
  } else if ((*data = new QueueRecord()) == nullptr) {
    AccessLogMessage(3, "Get Queue Definitions Data");
    return;
  }
  fillQueue(**data, queue);
}

void ZVX_GetChannelDefinitions(const char* channelName, const char*, long channelType, ChannelDefType selector,
                               const char* clusterName, const char* clusterQmgrName,
                               ZVX_GetChannelDefinitions_Data** data, int, void** iterator, int mode,
                               unsigned long*) {
  if (mode == 3) {
    endWalk<ChannelRecord, ChannelDefinitionsIterator>(data, iterator);
    return;
  }
  if (mode == 0) {
    *data = nullptr;
    if (pAGFVXManagerResource == nullptr || text(channelName)[0] == '\0') return;
    ResourceLockHold hold;
    const MonitoredResourceQueue& channels = pAGFVXManagerResource->Channels;
    for (size_t i = 0; i < channels.entries(); ++i) {
      auto* channel = static_cast<ChannelResource*>(channels(i));
      if (std::strcmp(channel->GetChannelName(), channelName) != 0 ||
          !clusterMatches(channel->GetClusterName(), channel->GetClusQmgrName(), clusterName, clusterQmgrName) ||
          (channelType != 0 && channel->ResourceSubtype() != channelType))
        continue;
      auto* record = new ChannelRecord();
      if (record == nullptr) {
        MAGFExceptionHandler::Get()->TerminateOnNew("ZVX_GetChannelDefinitions_Data");
        return;
      }
      fillChannel(*record, channel);
      *data = record;
      return;
    }
    return;
  }
  if (mode == 1) {
    *data = nullptr;
    auto* cursor = new ChannelDefinitionsIterator();
    if (cursor == nullptr) {
      AccessLogMessage(3, "Channel Definitions Iterator");
      return;
    }
    *iterator = cursor;
  }
  if (*iterator == nullptr) return;
  auto* cursor = static_cast<ChannelDefinitionsIterator*>(*iterator);
  MonitoredResource* channel = cursor->Next();
  while (channel != nullptr && !selected(channel, selector)) channel = cursor->Next();
  if (channel == nullptr) {
    endWalk<ChannelRecord, ChannelDefinitionsIterator>(data, iterator);
    return;
  }
  if (*data != nullptr) {
    (*data)->Init();
  } else if ((*data = new ChannelRecord()) == nullptr) {
    MAGFExceptionHandler::Get()->TerminateOnNew("ZVX_GetChannelDefinitions_Data");
    return;
  }
  fillChannel(**data, channel);
}

}  // namespace zvx
