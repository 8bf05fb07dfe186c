// One channel statistics message (PCF command 166): one group per channel
// instance that was active in one statistics interval; and their rows of
// QMCH_STAT.
#pragma once

#include <cstdint>
#include <vector>

#include "zvx/streams/as_records.h"

class zvx_qmch_stat_base;

namespace zvx {

class PCFMessage;

// The activity of one channel instance within one channel statistics message.
class AGFChannelStatisticsGroupInfo : public AGFASInfoBase {
 public:
  AGFChannelStatisticsGroupInfo(int index, int sampleHandle);
  ~AGFChannelStatisticsGroupInfo() override = default;

  // Fills the group from the group parameter the cursor stands on (the cursor is not moved).
  int parseGroupPCF(PCFMessageIterator& group);
  int GetData(zvx_qmch_stat_data_t& row, int interval);
  int matchChannelName(const char* name) const;
  int SampleHandle() const { return sampleHandle; }
  void Print() const;

  int32_t sampleHandle;
  int32_t index;
  char chName[21];
  int32_t chType = -1;
  char rmtQmgr[49];
  char connName[265];
  int32_t msgs = -1;
  int64_t bytes = -1;
  int32_t netTimeMin = -1;
  int32_t netTimeAvg = -1;
  int32_t netTimeMax = -1;
  int32_t exitTimeMin = -1;
  int32_t exitTimeAvg = -1;
  int32_t exitTimeMax = -1;
  int32_t fullBatches = -1;
  int32_t incompleteBatches = -1;
  int32_t avgBatchSize = -1;
  int32_t putRetries = -1;
};

class AGFChannelStatistics : public AGFAccountStatisticsBase {
 public:
  AGFChannelStatistics();
  ~AGFChannelStatistics() override;
  AGFChannelStatistics(const AGFChannelStatistics&) = delete;
  AGFChannelStatistics& operator=(const AGFChannelStatistics&) = delete;

  void Print() override;
  using AGFAccountStatisticsBase::parsePCF;
  void init();
  int parsePCF(PCFMessage* message);

  // 1 when a row was handed over or a history read skips the record; else 0.
  int GetData(zvx_qmch_stat_base& agent, zvx_qmch_stat_data_t& row, int history, const char* chName);

  int32_t objCount = 0;
  std::vector<AGFChannelStatisticsGroupInfo*> groups;
};

}  // namespace zvx
