#include "zvx/streams/queue_statistics.h"

#include <cstring>

#include "zvx/access/field_format.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/trace.h"
#include "zvx/streams/queue_message_rows.h"
#include "zvx_qmq_stat.h"

namespace zvx {

namespace {

TracePoint kParse = RAS1_POINT("zvxstat", "AGFQueueStatistics::parsePCF");
TracePoint kPrint = RAS1_POINT("zvxstat", "AGFQueueStatistics::Print");

constexpr int kQueueGroup = 8011;
// The metric of the average time on the queue (0 to 6 and this one give a row).
constexpr int kAverageTimeMetric = 13;

}  // namespace

AGFQueueStatisticsGroupInfo::AGFQueueStatisticsGroupInfo(int groupIndex, int handle)
    : index(groupIndex), sampleHandle(handle) {
  initWithNull(qName, sizeof qName);
  initWithNull(createDate, sizeof createDate);
  initWithNull(createTime, sizeof createTime);
}

int AGFQueueStatisticsGroupInfo::parseGroupPCF(PCFMessageIterator& group) {
  PCFMessageIterator p(group);
  const int count = p.Count();
  p.MapInnerGroup();
  for (int i = 0; i < count && !p.IsNull() && p.Length() > 0; ++i, ++p) {
    switch (p.Parameter()) {
      case 2016: PCFCopyString(qName, sizeof qName, p); break;
      case 2004: PCFCopyString(createDate, sizeof createDate, p); break;
      case 2005: PCFCopyString(createTime, sizeof createTime, p); break;
      case 20: qType = p.Value(); break;
      case 7: qDefType = p.Value(); break;
      case 740: minDepth = p.Value(); break;
      case 739: maxDepth = p.Value(); break;
      case 703: PCFIntArray(p, avgQTime, sizeof avgQTime); break;
      case 735: PCFIntArray(p, puts, sizeof puts); break;
      case 754: putsFailed = p.Value(); break;
      case 734: PCFIntArray(p, put1s, sizeof put1s); break;
      case 755: put1sFailed = p.Value(); break;
      case 748: PCFInt64Array(p, putBytes, sizeof putBytes); break;
      case 722: PCFIntArray(p, gets, sizeof gets); break;
      case 725: getsFailed = p.Value(); break;
      case 747: PCFInt64Array(p, getBytes, sizeof getBytes); break;
      case 705: PCFIntArray(p, browses, sizeof browses); break;
      case 708: browsesFailed = p.Value(); break;
      case 745: PCFInt64Array(p, browseBytes, sizeof browseBytes); break;
      case 758: msgsExpired = p.Value(); break;
      case 759: msgsNotQueued = p.Value(); break;
      case 760: msgsPurged = p.Value(); break;
      default: TraceUnparsed(p.Parameter());
    }
  }
  return 1;
}

int AGFQueueStatisticsGroupInfo::matchQName(const char* name) const {
  return name == nullptr || name[0] == '\0' || std::strcmp(name, qName) == 0 ? 1 : 0;
}

int AGFQueueStatisticsGroupInfo::GetData(zvx_qmq_stat_data_t& row, int interval) {
  auto rateCount = [interval](int32_t& rate, int32_t& count, const int32_t* values, int bytes) {
    MakeIntArrayRate(rate, count, values, bytes, interval);
  };
  auto rateText = [interval](int32_t& rate, char (&text)[20], const int64_t* values) {
    MakeInt64ArrayRate(rate, text, sizeof text, values, kPersistences * 8, interval);
  };
  row.samphdl = sampleHandle;
  FillString(row.qname, qName, sizeof row.qname, sizeof row.qname);
  FormatDateTime(row.crt_dttm, sizeof row.crt_dttm, createDate, createTime);
  row.qtype = qType;
  row.qdef_type = qDefType;
  row.qmin_dep = minDepth;
  row.qmax_dep = maxDepth;
  row.avg_qtm = GetAvgValue(avgQTime, sizeof avgQTime);
  rateCount(row.put_r, row.put_c, puts, sizeof puts);
  rateCount(row.put_fail_r, row.put_fail_c, &putsFailed, 4);
  rateCount(row.put1_r, row.put1_c, put1s, sizeof put1s);
  rateCount(row.put1_fl_r, row.put1_fl_c, &put1sFailed, 4);
  rateText(row.put_b_r, row.put_b_cs, putBytes);
  rateCount(row.get_r, row.get_c, gets, sizeof gets);
  rateCount(row.get_fl_r, row.get_fl_c, &getsFailed, 4);
  rateText(row.get_b_r, row.get_b_cs, getBytes);
  rateCount(row.brws_r, row.brws_c, browses, sizeof browses);
  rateCount(row.brws_fl_r, row.brws_fl_c, &browsesFailed, 4);
  rateText(row.brws_b_r, row.brws_b_cs, browseBytes);
  rateCount(row.msg_expi_r, row.msg_expi_c, &msgsExpired, 4);
  rateCount(row.msg_nq_r, row.msg_nq_c, &msgsNotQueued, 4);
  rateCount(row.purge_r, row.purge_c, &msgsPurged, 4);
  return 1;
}

int AGFQueueStatisticsGroupInfo::GetMessageDetailData(zvx_qmvximdet_data_t& row, int metric, int interval) {
  if (metric >= 0 && metric <= 3) {
    const int32_t* pairs[] = {puts, put1s, gets, browses};
    GetIntRateCount(row.npm_r, row.npm_c, pairs[metric][0], interval);
    GetIntRateCount(row.pm_r, row.pm_c, pairs[metric][1], interval);
  } else if (metric >= 4 && metric <= 6) {
    const int64_t* pairs[] = {putBytes, getBytes, browseBytes};
    MakeInt64ArrayRate(row.npm_r, row.npm_c, &pairs[metric - 4][0], 8, interval);
    MakeInt64ArrayRate(row.pm_r, row.pm_c, &pairs[metric - 4][1], 8, interval);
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
  for (AGFQueueStatisticsGroupInfo* group : groups) delete group;
}

void AGFQueueStatistics::init() {
  AGFAccountStatisticsBase::init();
  objCount = 0;
}

int AGFQueueStatistics::parsePCF(PCFMessage* message) {
  PCFMessageIterator p(message);
  const int count = message != nullptr ? message->NumberParameters() : 0;
  for (int i = 0; i < count && !p.IsNull() && p.Length() > 0; ++i, ++p) {
    switch (p.Parameter()) {
      case 31: case 2015: case 2707: case 2708: case 2711: case 2712:
        AGFAccountStatisticsBase::parsePCF(p);
        continue;
      case 732:
        objCount = p.Value();
        continue;
      case kQueueGroup:
        if (p.Type() != kPCFGroup) break;
        groups.push_back(new AGFQueueStatisticsGroupInfo(static_cast<int>(groups.size()), getNextSampleHandle()));
        groups.back()->parseGroupPCF(p);
        continue;
    }
    TraceUnparsed(p.Parameter());
  }
  MakeSecElapsed();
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
  if (history) {
    if (hisAccess) return 1;
    hisAccess = 1;
  }
  int result = 0;
  for (AGFQueueStatisticsGroupInfo* group : groups) {
    zvx_qmq_stat_data_t copy = row;
    initQueueStatisticsData(copy);
    if (!group->matchQName(queueName)) continue;
    group->GetData(copy, secElapsed);
    FormatDateTime(copy.intst_dttm, sizeof copy.intst_dttm, startDate, startTime);
    FormatDateTime(copy.inted_dttm, sizeof copy.inted_dttm, endDate, endTime);
    copy.cmd_level = commandLevel;
    copy.obj_count = objCount;
    copy.intrvl_tm = secElapsed;
    agent.AddData(&copy, 1);
    result = 1;
  }
  return result;
}

int AGFQueueStatistics::GetMessageDetailData(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row,
                                             AGFQueueStatisticsGroupInfo* group) {
  return AddQueueGroupMessageRows(*this, agent, row, group);
}

int AGFQueueStatistics::GetMessageData(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int sampleHandle,
                                       int history) {
  return AddQueueMessageRows(*this, agent, row, groups, sampleHandle, history);
}

}  // namespace zvx
