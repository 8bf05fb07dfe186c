// The statistics records of the monitored queue manager between the reader
// that makes them and the retention check that drops them, and the rows of
// QMVXISTAT, QMQ_STAT, QMCH_STAT and the statistics share of QMVXIMDET and
// QMVXICDET made from them. Every caller holds the statistics lock of the
// holder (ZVX_ManagerStreams).
#pragma once

#include <cstdint>

#include "zvx/streams/accounting_container.h"

class zvx_qmvxistat_base;
class zvx_qmq_stat_base;
class zvx_qmch_stat_base;

namespace zvx {

class AGFVXIStatistics;
class AGFQueueStatistics;
class AGFChannelStatistics;

class AGFStatisticsContainer : public CMMemoryManager {
 public:
  AGFStatisticsContainer() = default;
  AGFStatisticsContainer(const AGFStatisticsContainer&) = delete;
  AGFStatisticsContainer& operator=(const AGFStatisticsContainer&) = delete;

  void setRecentSample(unsigned count) { recentSample = count; }
  unsigned RecentSample() const { return recentSample; }
  // The container owns a non-null record from then on.
  void appendVXIStatistics(AGFVXIStatistics* record);
  void appendQueueStatistics(AGFQueueStatistics* record);
  void appendChannelStatistics(AGFChannelStatistics* record);

  // The query type goes into the row's querytype first; 0 for a query type
  // other than 0, 1 or 2 (no rows), else 1.
  int GetVXIStatistics(zvx_qmvxistat_base& agent, zvx_qmvxistat_data_t& row, int queryType);
  int GetQueueStatistics(zvx_qmq_stat_base& agent, zvx_qmq_stat_data_t& row, int queryType, const char* qName);
  int GetChannelStatistics(zvx_qmch_stat_base& agent, zvx_qmch_stat_data_t& row, int queryType,
                           const char* chName);
  int GetVXIDetail(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int sampleHandle, int history);
  int GetVXIDetail(zvx_qmvxicdet_base& agent, zvx_qmvxicdet_data_t& row, int sampleHandle, int history);
  int GetQueueDetail(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int sampleHandle, int history);
  void CheckOverdue();
  // The same check as of a given time (tests).
  void CheckOverdue(time_t now);

  const AGFASBaseList& VXIRecords() const { return vxiList; }
  const AGFASBaseList& QueueRecords() const { return queueList; }
  const AGFASBaseList& ChannelRecords() const { return channelList; }

 private:
  unsigned recentSample = kDefaultRecentSamples;
  int32_t vxiHistory = 0;
  int32_t queueHistory = 0;
  int32_t callHistory = 0;
  int32_t messageHistory = 0;
  int32_t channelHistory = 0;
  AGFASBaseList vxiList;
  AGFASBaseList queueList;
  AGFASBaseList channelList;
};

}  // namespace zvx
