/*
 * Fills flat queue and channel records from a resource's last reply, either for one resource found
 * by name or step by step along the model's lists. A walk keeps its place in a heap cursor behind
 * the caller's void pointer: mode 1 creates it and goes straight on to the first step, and both
 * the end of the list and mode 3 free it with the record. Each fill copies the record parsed from
 * the reply and then sets what depends on the resource itself. A lookup takes ResourceLock, while
 * a walk relies on its caller for that.
 */
#include "zvx/access/definitions.h"

#include <cstring>
#include <memory>
#include <typeinfo>
#include <utility>

#include "zvx/access/access_log.h"
#include "zvx/access/field_format.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/lock.h"
#include "zvx/model/channel_resource.h"
#include "zvx/model/queue_resource.h"
#include "zvx/model/sample.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {

namespace {

using QueueRecord = ZVX_GetQueueDefinitions_Data;
using ChannelRecord = ZVX_GetChannelDefinitions_Data;

// Where each parameter a parser looks up lay in the reply's index the last
// time, one entry per look-up in the parser's order. Replies of one kind carry
// their parameters in one order: over a walk each look-up is found at once.
template <size_t N>
struct ParameterHints {
  uint32_t at[N];
  ParameterHints() {
    for (uint32_t& hint : at) hint = UINT32_MAX;
  }
};
// A thread's own hints: collectors sample on several threads at once.
thread_local ParameterHints<24> queueHints;
// Slots are numbered by the order of look-ups, which differs between the two parsers, so each has
// its own set. The queue parser looks up 19 ids and the channel parser 17, alternatives included;
// both fit the 24 slots.
thread_local ParameterHints<24> channelHints;

// The reply's parameters into the record's fields through the reply's index:
// of two parameters with one target (or a parameter given twice) the later in
// the message wins, as in a walk over them.
class ReplyFields {
 public:
  template <size_t N>
  ReplyFields(const Sample& reply, ParameterHints<N>& hints) : reply_(reply), hints_(hints.at), hintCount_(N) {}

  // Without a matching parameter the field keeps what Init gave it, which is how the markers of
  // missing values survive a parse. An alternative of 0 means there is none.
  void integer(int32_t& field, long id, long alternative = 0) const {
    const Sample::Parameter* found = later(kPCFInteger, id, alternative, [](const Sample::Parameter&) { return true; });
    if (found != nullptr) field = found->value;
  }

  // An empty string writes nothing, so it never hides an earlier one.
  template <size_t N>
  void string(char (&field)[N], long id, long alternative = 0) const {
    const Sample::Parameter* found = later(kPCFString, id, alternative, [this](const Sample::Parameter& p) {
      return p.length > 0 && reply_.TextOf(p) != nullptr;
    });
    if (found != nullptr) FillString(field, reply_.TextOf(*found), static_cast<int>(N), found->length);
  }

 private:
  // Finds, among the parameters with either id that pass writes, the one furthest back in the
  // message. With 2004 at position 5 and 2037 at position 9, crdate comes from 2037; if 2037 is an
  // empty string it fails writes and 2004 is taken.
  template <class Writes>
  const Sample::Parameter* later(long type, long id, long alternative, Writes writes) const {
    const Sample::Parameter* latest = nullptr;
    for (long each : {id, alternative}) {
      if (each == 0) continue;
      uint32_t unused = UINT32_MAX;
      uint32_t* hint = next_ < hintCount_ ? &hints_[next_] : &unused;
      // The slot is used up even when nothing is found, so a missing parameter does not shift the
      // hints of the look-ups after it.
      ++next_;
      const Sample::Range range = reply_.NamedParameters(type, each, hint);
      for (const Sample::Parameter* p = range.begin; p != range.end; ++p)
        if (writes(*p) && (latest == nullptr || p->position > latest->position)) latest = p;
    }
    return latest;
  }

  const Sample& reply_;
  uint32_t* hints_;
  size_t hintCount_;
  mutable size_t next_ = 0;
};

const Sample& lastReply(MonitoredResource* resource) { return *resource->getLastSample(); }

// The stamp may match the running cycle or the completed one, so a resource not yet refreshed in
// this cycle still counts as current. With CycleCounter 3 and CompletedCycle 2, stamps 3 and 2
// give 1 and stamp 1 gives 0.
int isCurrent(const MonitoredResource* resource) {
  if (pAGFVXManagerResource == nullptr) return 0;
  const int32_t stamp = resource->CycleStamp();
  return stamp == pAGFVXManagerResource->CycleCounter || stamp == pAGFVXManagerResource->CompletedCycle ? 1 : 0;
}

const char* text(const char* value) { return value != nullptr ? value : ""; }

// Whether a resource with these cluster names answers the requested ones.
bool clusterMatches(const char* cluster, const char* clusterQmgr, const char* wantedCluster,
                    const char* wantedClusterQmgr) {
  // The cluster queue manager's name switches the test on: without it a requested cluster name is
  // ignored, with it both names must be equal.
  if (text(wantedClusterQmgr)[0] == '\0') return true;
  return std::strcmp(cluster, text(wantedCluster)) == 0 && std::strcmp(clusterQmgr, wantedClusterQmgr) == 0;
}

// A record as parsed from a resource's last reply, kept with the reply: every
// later walk over an unchanged reply copies it instead of parsing again.
template <typename Record>
class KeptRecord : public Sample::Derived {
 public:
  Record record;
};

// The record parsed from the reply, once per reply; the caller holds the
// resource lock. Its next pointer stays the record's own.
template <typename Record>
void fillFromReply(Record& record, const Sample& reply, void (Record::*parse)(const Sample&)) {
  Sample::Derived* derived = reply.KeptDerived();
  // The slot can hold a derived object of some other type, so the exact type is compared before
  // the cast; a mismatch counts as nothing kept and is replaced.
  auto* kept = derived != nullptr && typeid(*derived) == typeid(KeptRecord<Record>)
                   ? static_cast<KeptRecord<Record>*>(derived)
                   : nullptr;
  if (kept == nullptr) {
    auto made = std::make_unique<KeptRecord<Record>>();
    (made->record.*parse)(reply);
    kept = made.get();
    reply.KeepDerived(std::move(made));
  }
  // The assignment below copies next as well, so the caller's link is put back afterwards. Copying
  // the whole record also clears what a reused one held from the previous resource.
  Record* const next = record.next;
  record = kept->record;
  record.next = next;
}

void fillQueue(QueueRecord& record, MonitoredResource* queue) {
  fillFromReply(record, lastReply(queue), &QueueRecord::Parse_Q_Data);
  // Set after the copy, which would overwrite it, and worked out anew each time because the cycle
  // counters move on while the reply stays the same.
  record.current = isCurrent(queue);
}

void fillChannel(ChannelRecord& record, MonitoredResource* channel) {
  fillFromReply(record, lastReply(channel), &ChannelRecord::Parse_Channel_Data);
  record.current = isCurrent(channel);
  // Zero means the reply gave no type. The fallback goes into the caller's copy, so the kept
  // record holds just what the reply said.
  if (record.chtype == 0) record.chtype = static_cast<int32_t>(channel->ResourceSubtype());
}

bool selected(const MonitoredResource* channel, ChannelDefType selector) {
  const bool clusterQmgr = channel->ResourceSubtype() == kClusterQmgrChannelType;
  if (selector == ChannelDefDefined) return !clusterQmgr;
  if (selector == ChannelDefClusterQmgr) return clusterQmgr;
  return true;
}

// Frees cursor and record and nulls both of the caller's pointers, so a further step finds no
// cursor and returns. Either may already be null. Cursor must be the class that mode 1 created,
// since the void pointer carries no type.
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
  // The zero fill has to come first, as it would wipe the blanks set after it. A missing altdate
  // therefore stays zero bytes, while a missing cluster name stays blank.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  next = nullptr;
  std::memset(qcluster, ' ', sizeof qcluster);
  std::memset(qclusnl, ' ', sizeof qclusnl);
  std::memset(qclusqmgr, ' ', sizeof qclusqmgr);
}

void ZVX_GetQueueDefinitions_Data::Parse_Q_Data(const Sample& reply) {
  const ReplyFields p(reply, queueHints);
  p.integer(qdefper, 5);
  p.integer(qdefprio, 6);
  p.integer(qtype, 20);
  p.integer(qput_inh, 10);
  p.integer(qget_inh, 9);
  p.integer(qdeftype, 7, 59);
  p.integer(qusage, 12);
  p.string(qname, 2016);
  p.string(qdesc, 2013);
  p.string(qcluster, 2029);
  p.string(qclusnl, 2030);
  p.string(altdate, 2027);
  p.string(alttime, 2028);
  p.string(crdate, 2004, 2037);
  p.string(crtime, 2005, 2038);
  p.string(qclusqmgr, 2031);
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

void ZVX_GetChannelDefinitions_Data::Parse_Channel_Data(const Sample& reply) {
  const ReplyFields p(reply, channelHints);
  p.integer(chtype, 1511);
  p.integer(chtrtype, 1501);
  p.integer(chbatsize, 1502);
  p.integer(chmaxml, 1510);
  p.integer(clqmtype, 1085);
  p.integer(suspend, 1087);
  p.integer(cldeftype, 1084);
  p.string(chname, 3501);
  p.string(chdesc, 3502);
  p.string(chconnam, 3506);
  p.string(clusnl, 2030);
  p.string(clusqmgr, 2031);
  p.string(cluster, 2029);
  p.string(altdate, 2027);
  p.string(alttime, 2028);
  p.string(cldate, 2037);
  p.string(cltime, 2038);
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
    // Refused by the agent's stop: no record.
    const StopAwareHold hold(pAGFVXManagerResource->ResourceLock);
    if (!hold.held()) return;
    const MonitoredResourceQueue& queues = pAGFVXManagerResource->Queues;
    // The first match in list order wins, so a name without a cluster queue manager gives the
    // first of several queues that share it.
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
    // Control runs on from here into the step below, so mode 1 already returns the first queue.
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
  // One record serves the whole walk: the first step creates it and later steps refill it, so a
  // caller must copy what it wants to keep.
  if (*data == nullptr && (*data = new QueueRecord()) == nullptr) {
    AccessLogMessage(3, "Get Queue Definitions Data");
    return;
  }
  fillQueue(**data, queue);
}

void ZVX_SkipQueueDefinitions(void* iterator, size_t count) {
  auto* cursor = static_cast<QDefinitionsIterator*>(iterator);
  if (cursor == nullptr) return;
  for (size_t i = 0; i < count; ++i) {
    // Stops at the end of the list without freeing the cursor; the next mode 2 call meets the end
    // and does that.
    if (cursor->Next() == nullptr) return;
  }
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
    // Refused by the agent's stop: no record.
    const StopAwareHold hold(pAGFVXManagerResource->ResourceLock);
    if (!hold.held()) return;
    const MonitoredResourceQueue& channels = pAGFVXManagerResource->Channels;
    for (size_t i = 0; i < channels.entries(); ++i) {
      auto* channel = static_cast<ChannelResource*>(channels(i));
      // channelType is compared with the resource's subtype, not the reply's 1511, and 0 accepts
      // any type. The selector plays no part in a lookup.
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
  // Channels the selector leaves out are passed over before their replies are parsed. If none is
  // left, mode 1 itself ends the walk and the caller gets null for both pointers.
  MonitoredResource* channel = cursor->Next();
  while (channel != nullptr && !selected(channel, selector)) channel = cursor->Next();
  if (channel == nullptr) {
    endWalk<ChannelRecord, ChannelDefinitionsIterator>(data, iterator);
    return;
  }
  if (*data == nullptr && (*data = new ChannelRecord()) == nullptr) {
    MAGFExceptionHandler::Get()->TerminateOnNew("ZVX_GetChannelDefinitions_Data");
    return;
  }
  fillChannel(**data, channel);
}

}  // namespace zvx
