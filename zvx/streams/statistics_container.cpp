/*
 * Holds VXI, queue and channel statistics records in three lists and has them write table rows on
 * request. The summary reads share readRows, while the detail reads walk a list themselves, either
 * for one sample or for history. A history read sets the flag of its table, and CheckOverdue
 * passes these flags to the retention check of each list. VXI and queue messages share one flag
 * because their rows go to the same table.
 */
#include "zvx/streams/statistics_container.h"

#include "clock/clock.h"
#include "zvx/streams/channel_statistics.h"
#include "zvx/streams/queue_statistics.h"
#include "zvx/streams/vxi_statistics.h"
#include "zvx_qmch_stat.h"
#include "zvx_qmq_stat.h"
#include "zvx_qmvxicdet.h"
#include "zvx_qmvximdet.h"
#include "zvx_qmvxistat.h"

namespace zvx {

namespace {

// The cast is unchecked. It holds because each list is filled only by the append method for its
// own record type.
template <class Record>
Record* as(AGFAccountStatisticsBase* record) {
  return static_cast<Record*>(record);
}

// Current and recent reads: records newest first until `limit` of them gave
// rows; history reads: every record not yet read by one, newest first.
template <class Record, class Read>
int readRows(const AGFASBaseList& list, int queryType, unsigned recent, int32_t& tableHistory, Read read) {
  const auto& records = list.records();
  if (queryType == kReadCurrent || queryType == kReadRecent) {
    // Only records that gave rows count towards the limit. With a limit of 2 and records that,
    // newest first, give none, some, none, some and some, reading stops after the fourth.
    const unsigned limit = queryType == kReadCurrent ? 1 : recent;
    unsigned count = 0;
    for (auto it = records.rbegin(); it != records.rend() && count < limit; ++it)
      if (read(*as<Record>(*it), 0)) ++count;
    return 1;
  }
  if (queryType == kReadHistory) {
    // Set even when the list is empty, so the flag tells that history is being read and not that
    // rows were found.
    tableHistory = 1;
    for (auto it = records.rbegin(); it != records.rend(); ++it)
      if (!(*it)->isHisAccess()) read(*as<Record>(*it), 1);
    return 1;
  }
  return 0;
}

}  // namespace

void AGFStatisticsContainer::appendVXIStatistics(AGFVXIStatistics* record) {
  // A null record is dropped silently, so the reads can dereference every list entry without a
  // check.
  if (record != nullptr) vxiList.append(record);
}

void AGFStatisticsContainer::appendQueueStatistics(AGFQueueStatistics* record) {
  if (record != nullptr) queueList.append(record);
}

void AGFStatisticsContainer::appendChannelStatistics(AGFChannelStatistics* record) {
  if (record != nullptr) channelList.append(record);
}

int AGFStatisticsContainer::GetVXIStatistics(zvx_qmvxistat_base& agent, zvx_qmvxistat_data_t& row, int queryType) {
  row.querytype = queryType;
  // The flag goes in by reference, which lets the history branch set the member.
  return readRows<AGFVXIStatistics>(vxiList, queryType, recentSample, vxiHistory,
                                    [&](AGFVXIStatistics& record, int history) {
                                      return record.GetData(agent, row, history);
                                    });
}

int AGFStatisticsContainer::GetQueueStatistics(zvx_qmq_stat_base& agent, zvx_qmq_stat_data_t& row, int queryType,
                                               const char* qName) {
  row.querytype = queryType;
  return readRows<AGFQueueStatistics>(queueList, queryType, recentSample, queueHistory,
                                      [&](AGFQueueStatistics& record, int history) {
                                        // The name is left to the record to apply. A result of 0
                                        // means the record gave no rows, and an older one is tried
                                        // in its place.
                                        return record.GetData(agent, row, history, qName);
                                      });
}

int AGFStatisticsContainer::GetChannelStatistics(zvx_qmch_stat_base& agent, zvx_qmch_stat_data_t& row,
                                                 int queryType, const char* chName) {
  row.querytype = queryType;
  return readRows<AGFChannelStatistics>(channelList, queryType, recentSample, channelHistory,
                                        [&](AGFChannelStatistics& record, int history) {
                                          return record.GetData(agent, row, history, chName);
                                        });
}

int AGFStatisticsContainer::GetVXIDetail(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int sampleHandle,
                                         int history) {
  const auto& records = vxiList.records();
  // The sample handle plays no part in a history read. The message mark is separate from the one
  // readRows tests, so a record read for the summary history is still due here.
  if (history) {
    messageHistory = 1;
    for (auto it = records.rbegin(); it != records.rend(); ++it)
      if (!(*it)->isMessageHis()) as<AGFVXIStatistics>(*it)->GetMessageData(agent, row, 1);
    return 1;
  }
  // Searches from the oldest record and stops at the first with this handle. If none matches, no
  // row is made and the result is still 1.
  for (AGFAccountStatisticsBase* record : records) {
    if (as<AGFVXIStatistics>(record)->SampleHandle() == sampleHandle) {
      as<AGFVXIStatistics>(record)->GetMessageData(agent, row, 0);
      break;
    }
  }
  return 1;
}

int AGFStatisticsContainer::GetVXIDetail(zvx_qmvxicdet_base& agent, zvx_qmvxicdet_data_t& row, int sampleHandle,
                                         int history) {
  const auto& records = vxiList.records();
  if (history) {
    // Calls have a flag and a record mark of their own, so reading message history does not use up
    // the call history.
    callHistory = 1;
    for (auto it = records.rbegin(); it != records.rend(); ++it)
      if (!(*it)->isCallHis()) as<AGFVXIStatistics>(*it)->GetCallData(agent, row, 1);
    return 1;
  }
  for (AGFAccountStatisticsBase* record : records) {
    if (as<AGFVXIStatistics>(record)->SampleHandle() == sampleHandle) {
      as<AGFVXIStatistics>(record)->GetCallData(agent, row, 0);
      break;
    }
  }
  return 1;
}

int AGFStatisticsContainer::GetQueueDetail(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int sampleHandle,
                                           int history) {
  const auto& records = queueList.records();
  if (history) {
    messageHistory = 1;
    // History passes 0 as the handle, with the last argument 1 marking the kind of read.
    for (auto it = records.rbegin(); it != records.rend(); ++it)
      if (!(*it)->isMessageHis()) as<AGFQueueStatistics>(*it)->GetMessageData(agent, row, 0, 1);
    return 1;
  }
  // Here the record compares the handle itself, and a nonzero result ends the search.
  for (AGFAccountStatisticsBase* record : records)
    if (as<AGFQueueStatistics>(record)->GetMessageData(agent, row, sampleHandle, 0)) break;
  return 1;
}

// The clock is read once, so all three lists are judged against the same time.
void AGFStatisticsContainer::CheckOverdue() { CheckOverdue(agf::nowSeconds()); }

void AGFStatisticsContainer::CheckOverdue(time_t now) {
  vxiList.check(recentSample, vxiHistory, messageHistory, callHistory, now);
  // Queue records have no call detail in this container, so that flag is a fixed 0; channel
  // records have neither messages nor calls and pass 0 for both.
  queueList.check(recentSample, queueHistory, messageHistory, 0, now);
  channelList.check(recentSample, channelHistory, 0, 0, now);
}

}  // namespace zvx
