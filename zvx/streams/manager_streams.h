// What the monitored queue manager owns of the events, error log, accounting
// and statistics: one holder beside the resource, which holds it by pointer
// (the model lies below these streams). main makes it with the resource and
// deletes it with the resource; the collection thread deletes the members bound
// to the connection before each re-initiation and at its end.
#pragma once

#include "zvx/runtime/lock.h"
#include "zvx/runtime/memory_manager.h"
#include "zvx/streams/accounting_container.h"
#include "zvx/streams/channel_stats.h"
#include "zvx/streams/queue_stats.h"
#include "zvx/streams/statistics_container.h"

namespace zvx {

class AGFAccountingProcessor;
class AGFEventQueueSet;
class AGFStatisticsProcessor;
class CurrentEventProcessor;

class ZVX_ManagerStreams : public CMMemoryManager {
 public:
  ZVX_ManagerStreams() = default;
  ~ZVX_ManagerStreams();
  ZVX_ManagerStreams(const ZVX_ManagerStreams&) = delete;
  ZVX_ManagerStreams& operator=(const ZVX_ManagerStreams&) = delete;

  // Deletes the members bound to the connection (the event-queue set, then
  // the current-event processor), handling and removing any error each
  // deletion registers. The collection thread calls it under the resource lock.
  void DeleteConnectionMembers();
  // Deletes the statistics reader under the statistics lock, handling and
  // removing any error the deletion registers. The collection thread calls it
  // after DeleteConnectionMembers, without the resource lock.
  void DeleteStatisticsReader();

  // The open events of the monitored queue manager; none before the first
  // initiation and between a lost connection and the next initiation.
  CurrentEventProcessor* GetCurEvtProcessor() const { return CurEvtProcessor; }

  // Readers of the four event queues; made at initiation unless EVENTS is NO.
  AGFEventQueueSet* EventQueues = nullptr;
  // Made at each initiation over the connection and the command server.
  CurrentEventProcessor* CurEvtProcessor = nullptr;
  // Short-term statistics histories of the monitored queues and channel
  // instances; they outlive re-initiations.
  AGFQueueStatsQueue QueueHistories;
  AGFChannelStatsQueue ChannelHistories;

  // Accounting records (they outlive re-initiations), the lock that guards
  // them and the reader of the accounting queue, which is bound to the
  // connection. The collection thread never holds this lock together with the
  // resource lock, nor a collector together with the statistics lock.
  AGFAccountingContainer Accounting;
  CMLock AccountingLock;
  AGFAccountingProcessor* AccountingReader = nullptr;

  // Statistics records (they outlive re-initiations), their lock and the
  // reader of the statistics queue, bound to the connection. Never held
  // together with the accounting lock, nor by the collection thread with the
  // resource lock.
  AGFStatisticsContainer Statistics;
  CMLock StatisticsLock;
  AGFStatisticsProcessor* StatisticsReader = nullptr;
};

// The holder of pAGFVXManagerResource; null without one.
ZVX_ManagerStreams* ZVX_Streams();

}  // namespace zvx
