// One queue statistics message (PCF command 165): one group per queue whose
// statistics the queue manager collected in one statistics interval; and
// their rows of QMQ_STAT and QMVXIMDET.
#pragma once

#include <cstdint>
#include <vector>

#include "zvx/streams/vxi_accounting.h"

class zvx_qmq_stat_base;
class zvx_qmvximdet_base;

namespace zvx {

struct MessageCounters;

// The activity of one queue within one queue statistics message.
class AGFQueueStatisticsGroupInfo : public AGFASInfoBase {
 public:
  AGFQueueStatisticsGroupInfo(int index, int sampleHandle);
  ~AGFQueueStatisticsGroupInfo() override = default;

  // Fills the group from the group parameter the cursor stands on (the cursor is not moved).
  int parseGroupPCF(PCFMessageIterator& group);
  int GetData(zvx_qmq_stat_data_t& row, int interval);
  int GetMessageDetailData(zvx_qmvximdet_data_t& row, int metric, int interval);
  int matchQName(const char* name) const;
  int SampleHandle() const { return sampleHandle; }
  void Print() const;
  // The group's message counters under the names of the shared code.
  MessageCounters messageCounters();

  int32_t index;
  int32_t sampleHandle;
  char qName[49];
  char createDate[13];
  char createTime[9];
  int32_t qType = -1;
  int32_t qDefType = -1;
  int32_t minDepth = -1;
  int32_t maxDepth = -1;
  int32_t avgQTime[kPersistences] = {};
  int32_t puts[kPersistences] = {};
  int32_t putsFailed = -1;
  int32_t put1s[kPersistences] = {};
  int32_t put1sFailed = -1;
  int64_t putBytes[kPersistences] = {};
  int32_t gets[kPersistences] = {};
  int32_t getsFailed = -1;
  int64_t getBytes[kPersistences] = {};
  int32_t browses[kPersistences] = {};
  int32_t browsesFailed = -1;
  int64_t browseBytes[kPersistences] = {};
  int32_t msgsExpired = -1;
  int32_t msgsNotQueued = -1;
  int32_t msgsPurged = -1;
};

class AGFQueueStatistics : public AGFAccountStatisticsBase {
 public:
  AGFQueueStatistics();
  ~AGFQueueStatistics() override;
  AGFQueueStatistics(const AGFQueueStatistics&) = delete;
  AGFQueueStatistics& operator=(const AGFQueueStatistics&) = delete;

  void Print() override;
  using AGFAccountStatisticsBase::parsePCF;
  void init();
  int parsePCF(PCFMessage* message);

  // 1 when a row was handed over or a history read skips the record; else 0.
  int GetData(zvx_qmq_stat_base& agent, zvx_qmq_stat_data_t& row, int history, const char* qName);
  int GetMessageDetailData(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, AGFQueueStatisticsGroupInfo* group);
  // Every group's rows (history), or the rows of the group with the handle (0 when none has it).
  int GetMessageData(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int sampleHandle, int history);

  int32_t objCount = 0;
  std::vector<AGFQueueStatisticsGroupInfo*> groups;
};

}  // namespace zvx
