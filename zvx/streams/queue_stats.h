// Short-term statistics histories of the monitored local and alias queues:
// the result records of the queue statistics reader, one queue sample, the
// history of one queue and the list of queue histories.
#pragma once

#include <cstdint>

#include "zvx/runtime/memory_manager.h"
#include "zvx/streams/stat_history.h"

namespace zvx {

class QueueResource;

// What a statistics reader reads of a history.
enum StatType : int32_t { StatCurrent = 0, StatRecent = 1, StatHistory = 2 };

// One interval of one queue.
class ZVX_QueueStats : public CMMemoryManager {
 public:
  ZVX_QueueStats();
  // A copy of the values with no next record.
  ZVX_QueueStats* CopyAlone() const;

  ZVX_QueueStats* next = nullptr;
  char sampleTimestamp[16] = {};
  int32_t intervalTime = 0;
  int32_t inhibitPut = 0;
  int32_t inhibitGet = 0;
  int32_t currentDepth = 0;
  int32_t highDepth = 0;
  int32_t openInputCount = 0;
  int32_t openOutputCount = 0;
  int32_t triggerControl = 0;
  int32_t triggerType = 0;
  int32_t triggerDepth = 0;
  int32_t triggerMsgPriority = 0;
  char creationDate[12] = {};
  char creationTime[8] = {};
  char reserved[24] = {};
  int32_t msgsPut = 0;
  int32_t msgsRead = 0;
  char lastPutTime[16];
  char lastGetTime[16];
};

// One queue with its definition values and a chain of intervals.
class ZVX_GetQueueStatistics_Data : public CMMemoryManager {
 public:
  // All zero bytes.
  void Init() { *this = ZVX_GetQueueStatistics_Data(); }

  ZVX_GetQueueStatistics_Data* next = nullptr;
  char queueName[48] = {};
  char description[64] = {};
  int32_t queueType = 0;
  int32_t definitionState = 0;
  int32_t definitionType = 0;
  int32_t maxDepth = 0;
  int32_t retentionInterval = 0;
  int32_t usage = 0;
  int32_t depthHighLimit = 0;
  char storageClass[8] = {};
  int16_t pageSetId = 0;
  int16_t bufferPoolId = 0;
  char sharingGroupName[4] = {};
  char structureName[12] = {};
  int32_t sharingDisposition = 0;
  char processName[48] = {};
  char initiationQueueName[48] = {};
  ZVX_QueueStats* stats = nullptr;
};

class AGFSTHQueueSample : public AGFSTHSample {
 public:
  // The queue's current values and the activity since its counters were last
  // reset; resets them.
  explicit AGFSTHQueueSample(QueueResource* queue);

  ZVX_QueueStats stats;
};

class AGFQueueStats : public AGFStats {
 public:
  explicit AGFQueueStats(QueueResource* queue);

  int IsVirtualResource() const override { return record.queueType == kAliasQueue ? 1 : 0; }
  int32_t QueueType() const { return record.queueType; }
  const char* BaseQueueName() const { return baseQueueName; }

  // Once per cycle: refreshes the record and adds a sample when the queue was
  // updated in the cycle (an alias only refreshes its base queue's name).
  void AddSample(MonitoredResource* queue);
  // StatType 0, 1 and 2 into a zeroed record.
  void GetQueueStatistics(AGFVXManagerResource* manager, ZVX_GetQueueStatistics_Data* out);
  void GetQueueStatsAll(AGFVXManagerResource* manager, ZVX_GetQueueStatistics_Data* out);
  void GetQueueStatsHistory(AGFVXManagerResource* manager, ZVX_GetQueueStatistics_Data* out);
  // Adds interval, puts and gets of one into sum; the larger high depth.
  static void CreateQueueSummary(ZVX_QueueStats* sum, const ZVX_QueueStats* one);

  static constexpr int32_t kAliasQueue = 3;

  char baseQueueName[49] = {};
  ZVX_GetQueueStatistics_Data record;

 private:
  const ZVX_QueueStats& newestStats() const;
};

class AGFQueueStatsQueue : public AGFStatsQueue {
 public:
  // Finds or makes the queue's history and adds the cycle's sample.
  void CollectHistory(QueueResource* queue, int cycle);
  // Removes the expired queue's resource from the monitored queues.
  void CleanupDefinitionQueue(AGFStats* history, AGFVXManagerResource* manager) override;
};

// Frees the chain of queue records with their interval chains; none does nothing.
void ZVX_FreeData(ZVX_GetQueueStatistics_Data* chain);
// Frees the chain of interval records.
void ZVX_FreeData(ZVX_QueueStats* chain);

}  // namespace zvx
