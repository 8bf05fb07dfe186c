/*
 * Turns one queue statistics message into group objects, and those into table rows. parsePCF has
 * to run first: it fills the record and the groups list, which GetData and the message detail
 * methods then read. Both kinds of row take their put, get and browse figures from the same
 * MessageCounters, and their rates from the record's elapsed seconds. Rows are built in copies, so
 * the caller's row serves as a template.
 */
#include "zvx/streams/queue_statistics.h"

#include <cstring>

#include "zvx/access/field_format.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/trace.h"
#include "zvx/streams/message_counters.h"
#include "zvx/streams/queue_message_rows.h"
#include "zvx/streams/record_parse.h"
#include "zvx_qmq_stat.h"

namespace zvx {

namespace {

TracePoint kParse = RAS1_POINT("zvxstat", "AGFQueueStatistics::parsePCF");
TracePoint kPrint = RAS1_POINT("zvxstat", "AGFQueueStatistics::Print");

constexpr int kQueueGroup = 8011;
// The metric of the average time on the queue (0 to 6 and this one give a row).
constexpr int kAverageTimeMetric = 13;

}  // namespace

// Parameters may be absent from a message, so the single values keep their -1 from the class until
// parsed and differ from a reported 0; the arrays per persistence start at 0.
AGFQueueStatisticsGroupInfo::AGFQueueStatisticsGroupInfo(int groupIndex, int handle)
    : index(groupIndex), sampleHandle(handle) {
  initWithNull(qName, sizeof qName);
  initWithNull(createDate, sizeof createDate);
  initWithNull(createTime, sizeof createTime);
}

int AGFQueueStatisticsGroupInfo::parseGroupPCF(PCFMessageIterator& group) {
  const MessageCounters counters = messageCounters();
  ParseGroupParameters(group, [this, &counters](PCFMessageIterator& p) -> int {
    switch (p.Parameter()) {
      case 2016: PCFCopyString(qName, sizeof qName, p); return 1;
      case 2004: PCFCopyString(createDate, sizeof createDate, p); return 1;
      case 2005: PCFCopyString(createTime, sizeof createTime, p); return 1;
      case 20: qType = p.Value(); return 1;
      case 7: qDefType = p.Value(); return 1;
      case 740: minDepth = p.Value(); return 1;
      case 739: maxDepth = p.Value(); return 1;
      case 703: PCFIntArray(p, avgQTime, sizeof avgQTime); return 1;
      case 758: msgsExpired = p.Value(); return 1;
      case 759: msgsNotQueued = p.Value(); return 1;
      case 760: msgsPurged = p.Value(); return 1;
    }
    // Parameters not handled above are offered to the shared counters, and their answer is passed
    // on as the result for this parameter.
    return counters.parse(p);
  });
  return 1;
}

MessageCounters AGFQueueStatisticsGroupInfo::messageCounters() {
  // The values are matched by position, so this order has to follow the members of
  // MessageCounters; two swapped counters of one type would still compile.
  return {puts, putsFailed, put1s, put1sFailed, putBytes, gets, getsFailed, getBytes, browses, browsesFailed, browseBytes};
}

int AGFQueueStatisticsGroupInfo::matchQName(const char* name) const {
  // A null or empty name selects any queue. Otherwise the comparison is exact, including case and
  // trailing blanks, so "Q1 " does not match "Q1".
  return name == nullptr || name[0] == '\0' || std::strcmp(name, qName) == 0 ? 1 : 0;
}

int AGFQueueStatisticsGroupInfo::GetData(zvx_qmq_stat_data_t& row, int interval) {
  auto rateCount = [interval](int32_t& rate, int32_t& count, const int32_t* value) {
    // The length 4 equals the size of one int32_t, so a single count goes through the array
    // routine as an array of one element.
    MakeIntArrayRate(rate, count, value, 4, interval);
  };
  row.samphdl = sampleHandle;
  FillString(row.qname, qName, sizeof row.qname, sizeof row.qname);
  FormatDateTime(row.crt_dttm, sizeof row.crt_dttm, createDate, createTime);
  row.qtype = qType;
  row.qdef_type = qDefType;
  row.qmin_dep = minDepth;
  row.qmax_dep = maxDepth;
  row.avg_qtm = GetAvgValue(avgQTime, sizeof avgQTime);
  messageCounters().fill(row, interval);
  rateCount(row.msg_expi_r, row.msg_expi_c, &msgsExpired);
  rateCount(row.msg_nq_r, row.msg_nq_c, &msgsNotQueued);
  rateCount(row.purge_r, row.purge_c, &msgsPurged);
  return 1;
}

int AGFQueueStatisticsGroupInfo::GetMessageDetailData(zvx_qmvximdet_data_t& row, int metric, int interval) {
  // The shared counters get the first try, and the average time is considered only for a metric
  // they decline. With avgQTime {120, 80}, metric 13 gives npm_c 120 and pm_c 80, and both rates
  // are -1 because an average has no rate. Returning 0 makes the caller's loop go on without
  // adding a row.
  if (messageCounters().groupDetail(row, metric, interval)) {
  } else if (metric == kAverageTimeMetric) {
    row.npm_c = avgQTime[0];
    row.pm_c = avgQTime[1];
    row.npm_r = -1;
    row.pm_r = -1;
  } else {
    return 0;
  }
  row.msg_metr = metric;
  row.samphdl = sampleHandle;
  return 1;
}

void AGFQueueStatisticsGroupInfo::Print() const {
  TracePrintf(kPrint, RAS1_DETAIL, "group %d handle %d queue <%s> created %s %s type %d deftype %d depth %d to %d\n",
              index, sampleHandle, qName, createDate, createTime, qType, qDefType, minDepth, maxDepth);
  TracePrintf(kPrint, RAS1_DETAIL, "time on queue %d,%d puts %d,%d failed %d put1s %d,%d failed %d bytes %lld,%lld\n",
              avgQTime[0], avgQTime[1], puts[0], puts[1], putsFailed, put1s[0], put1s[1], put1sFailed,
              static_cast<long long>(putBytes[0]), static_cast<long long>(putBytes[1]));
  TracePrintf(kPrint, RAS1_DETAIL, "gets %d,%d failed %d bytes %lld,%lld browses %d,%d failed %d bytes %lld,%lld\n",
              gets[0], gets[1], getsFailed, static_cast<long long>(getBytes[0]), static_cast<long long>(getBytes[1]),
              browses[0], browses[1], browsesFailed, static_cast<long long>(browseBytes[0]),
              static_cast<long long>(browseBytes[1]));
  TracePrintf(kPrint, RAS1_DETAIL, "expired %d not queued %d purged %d\n", msgsExpired, msgsNotQueued, msgsPurged);
}

AGFQueueStatistics::AGFQueueStatistics() {
  init();
  callHis = 1;
}

AGFQueueStatistics::~AGFQueueStatistics() {
  // The record owns its groups; since copying is deleted in the class, no second record can free
  // the same pointers.
  for (AGFQueueStatisticsGroupInfo* group : groups) delete group;
}

void AGFQueueStatistics::init() {
  AGFAccountStatisticsBase::init();
  objCount = 0;
}

int AGFQueueStatistics::parsePCF(PCFMessage* message) {
  ParseRecordParameters(*this, message, [this](PCFMessageIterator& p) -> int {
    // Anything but the object count goes to AddGroupRecord, which gets the group's parameter
    // number and the list to fill.
    if (p.Parameter() != 732) return AddGroupRecord(p, kQueueGroup, groups);
    objCount = p.Value();
    return 1;
  });
  if (TraceOn(kParse, RAS1_DETAIL)) Print();
  return 1;
}

void AGFQueueStatistics::Print() {
  AGFAccountStatisticsBase::Print();
  TracePrintf(kPrint, RAS1_DETAIL, "Queue statistics objects %d groups %zu\n", objCount, groups.size());
  for (const AGFQueueStatisticsGroupInfo* group : groups) group->Print();
}

int AGFQueueStatistics::GetData(zvx_qmq_stat_base& agent, zvx_qmq_stat_data_t& row, int history,
                                const char* queueName) {
  return AddGroupRows(*this, agent, row, history, groups, objCount,
                      [this, queueName](AGFQueueStatisticsGroupInfo& group, zvx_qmq_stat_data_t& copy) {
                        initQueueStatisticsData(copy);
                        // The name test comes first, so a group of another queue yields 0 before
                        // any column is filled.
                        return group.matchQName(queueName) && group.GetData(copy, secElapsed);
                      });
}

int AGFQueueStatistics::GetMessageDetailData(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row,
                                             AGFQueueStatisticsGroupInfo* group) {
  // The result is 0 just for a null group; a group without a single usable metric still gives 1.
  return AddQueueGroupMessageRows(*this, agent, row, group);
}

int AGFQueueStatistics::GetMessageData(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int sampleHandle,
                                       int history) {
  return AddQueueMessageRows(*this, agent, row, groups, sampleHandle, history);
}

}  // namespace zvx
