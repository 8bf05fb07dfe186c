// The agent's one message-statistics engine: browses a queue through the
// message-manipulation entry (each step on the collection thread), turns every
// message into its age and priority, accumulates them per queue or per group
// of messages, and hands the samples to the QMMSG_STAT collector. While
// history is on, the samples of situations are also kept per queue manager
// until the historical request drains them.
#pragma once

#include <cstdint>

#include "rw/collect.h"
#include "rw/cstring.h"
#include "rw/slistcol.h"
#include "zvx/requests/message_statistics_sample.h"
#include "zvx/runtime/lock.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

class MessageStatisticsReceiver;
class ZVX_Originnode_Data;

class ZVX_MessageStatisticsCollector : public CMMemoryManager {
 public:
  // The kept samples of one queue manager, oldest first.
  class ZVX_MessageStatisticsHistory : public CMMemoryManager, public RWCollectable {
   public:
    ZVX_MessageStatisticsHistory(const char* qmgrName, int interval);
    ~ZVX_MessageStatisticsHistory() override;
    ZVX_MessageStatisticsHistory(const ZVX_MessageStatisticsHistory&) = delete;
    ZVX_MessageStatisticsHistory& operator=(const ZVX_MessageStatisticsHistory&) = delete;

    static constexpr RWClassID kClassId = 32747;
    RWClassID isA() const override { return kClassId; }
    // Equal when the queue-manager names are.
    bool isEqual(const RWCollectable* other) const override;

    // Appends, taking ownership.
    void addSample(ZVX_MessageStatisticsSample* sample);
    // Every kept sample (of queueName when not empty) to the receiver; they stay kept.
    void reportHistory(const char* queueName, MessageStatisticsReceiver* agent);
    // Every kept sample to the receiver, oldest first, each deleted after.
    void returnHistory(MessageStatisticsReceiver* agent);
    void setInterval(int interval) { interval_ = interval; }
    int interval() const { return interval_; }
    size_t entries() const { return samples_.entries(); }

   private:
    int32_t interval_;
    RWCString qmgrName_;
    RWSlistCollectablesQueue samples_;
  };

  ZVX_MessageStatisticsCollector();
  ~ZVX_MessageStatisticsCollector();
  ZVX_MessageStatisticsCollector(const ZVX_MessageStatisticsCollector&) = delete;
  ZVX_MessageStatisticsCollector& operator=(const ZVX_MessageStatisticsCollector&) = delete;

  // Browses one queue and hands its samples to agent; keepHistory 1 (a
  // situation) also keeps them while history is on. userId: the requesting
  // user (terminated), for the message-manipulation access check.
  void collectStatistics(const char* qmgrName, const char* queueName, const char* userId,
                         QMMSG_STAT_Groupmech grouping, int latency, int keepHistory,
                         ZVX_Originnode_Data* originNode, MessageStatisticsReceiver* agent);
  // The kept samples of the queue (every queue when queueName is empty) to agent; they stay kept.
  void reportHistory(const char* qmgrName, const char* queueName, MessageStatisticsReceiver* agent);
  // Every kept sample of the queue manager to agent, removed from the history.
  void returnHistory(const char* qmgrName, MessageStatisticsReceiver* agent);
  void setHistoryOn(const char* qmgrName, int interval);
  void setHistoryOff(const char* qmgrName);

  int historySwitch() const { return historySwitch_; }
  int historyInterval() const { return historyInterval_; }

 private:
  // Under the lock: the history of the queue manager, or null.
  ZVX_MessageStatisticsHistory* findHistory(const char* qmgrName);

  int32_t historySwitch_ = 0;
  int32_t historyInterval_ = 0;
  RWSlistCollectables histories_;
  CMLock lock_;
};

// The engine that start-up makes; null when it could not be made.
extern ZVX_MessageStatisticsCollector* pZVX_MessageStatisticsCollector;

}  // namespace zvx
