#include "zvx/streams/queue_accounting.h"

#include <cstring>

#include "zvx/access/field_format.h"
#include "agf/agf.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/trace.h"
#include "zvx/streams/queue_message_rows.h"
#include "zvx_qmq_acct.h"

namespace zvx {

namespace {

TracePoint kParse = RAS1_POINT("zvxacct", "AGFQueueAccounting::parsePCF");
TracePoint kPrint = RAS1_POINT("zvxacct", "AGFQueueAccounting::Print");

constexpr int kQueueGroup = 8010;

}  // namespace

AGFQueueAccountingGroupInfo::AGFQueueAccountingGroupInfo(int groupIndex, int handle)
    : index(groupIndex), sampleHandle(handle) {
  initWithNull(queueName, sizeof queueName);
  initWithNull(createDate, sizeof createDate);
  initWithNull(createTime, sizeof createTime);
  initWithNull(openDate, sizeof openDate);
  initWithNull(openTime, sizeof openTime);
  initWithNull(closeDate, sizeof closeDate);
  initWithNull(closeTime, sizeof closeTime);
}

int AGFQueueAccountingGroupInfo::parseGroupPCF(PCFMessageIterator& group) {
  PCFMessageIterator p(group);
  const int count = p.Count();
  p.MapInnerGroup();
  for (int i = 0; i < count && !p.IsNull() && p.Length() > 0; ++i, ++p) {
    switch (p.Parameter()) {
      case 2016: PCFCopyString(queueName, sizeof queueName, p); break;
      case 2004: PCFCopyString(createDate, sizeof createDate, p); break;
      case 2005: PCFCopyString(createTime, sizeof createTime, p); break;
      case 20: qType = p.Value(); break;
      case 7: qDefinitionType = p.Value(); break;
      case 733: openCount = p.Value(); break;
      case 2709: PCFCopyString(openDate, sizeof openDate, p); break;
      case 2710: PCFCopyString(openTime, sizeof openTime, p); break;
      case 709: closeCount = p.Value(); break;
      case 2701: PCFCopyString(closeDate, sizeof closeDate, p); break;
      case 2702: PCFCopyString(closeTime, sizeof closeTime, p); break;
      case 735: PCFIntArray(p, putCount, sizeof putCount); break;
      case 754: putFailCount = p.Value(); break;
      case 734: PCFIntArray(p, put1Count, sizeof put1Count); break;
      case 755: put1FailCount = p.Value(); break;
      case 748: PCFInt64Array(p, putBytes, sizeof putBytes); break;
      case 737: PCFIntArray(p, putMinBytes, sizeof putMinBytes); break;
      case 736: PCFIntArray(p, putMaxBytes, sizeof putMaxBytes); break;
      case 722: PCFIntArray(p, getCount, sizeof getCount); break;
      case 725: getFailCount = p.Value(); break;
      case 747: PCFInt64Array(p, getBytes, sizeof getBytes); break;
      case 724: PCFIntArray(p, getMinBytes, sizeof getMinBytes); break;
      case 723: PCFIntArray(p, getMaxBytes, sizeof getMaxBytes); break;
      case 705: PCFIntArray(p, browseCount, sizeof browseCount); break;
      case 708: browseFailCount = p.Value(); break;
      case 745: PCFInt64Array(p, browseBytes, sizeof browseBytes); break;
      case 707: PCFIntArray(p, browseMinBytes, sizeof browseMinBytes); break;
      case 706: PCFIntArray(p, browseMaxBytes, sizeof browseMaxBytes); break;
      case 721: generatedMsgCount = p.Value(); break;
      case 743: PCFIntArray(p, timeOnQMin, sizeof timeOnQMin); break;
      case 741: PCFIntArray(p, timeOnQAvg, sizeof timeOnQAvg); break;
      case 742: PCFIntArray(p, timeOnQMax, sizeof timeOnQMax); break;
      default: TraceUnparsed(p.Parameter());
    }
  }
  return 1;
}

int AGFQueueAccountingGroupInfo::matchQName(const char* name) const {
  return name == nullptr || name[0] == '\0' || std::strcmp(name, queueName) == 0 ? 1 : 0;
}

int AGFQueueAccountingGroupInfo::GetData(zvx_qmq_acct_data_t& row, int interval) {
  auto rateCount = [interval](int32_t& rate, int32_t& count, const int32_t* values, int bytes) {
    MakeIntArrayRate(rate, count, values, bytes, interval);
  };
  auto rateText = [interval](int32_t& rate, char (&text)[20], const int64_t* values) {
    MakeInt64ArrayRate(rate, text, sizeof text, values, kPersistences * 8, interval);
  };
  row.samphdl = sampleHandle;
  FillString(row.qname, queueName, sizeof row.qname, sizeof row.qname);
  FormatDateTime(row.crt_dttm, sizeof row.crt_dttm, createDate, createTime);
  row.qtype = qType;
  row.defin_type = qDefinitionType;
  rateCount(row.open_r, row.open_c, &openCount, 4);
  FormatDateTime(row.open_dttm, sizeof row.open_dttm, openDate, openTime);
  rateCount(row.close_r, row.close_c, &closeCount, 4);
  FormatDateTime(row.close_dttm, sizeof row.close_dttm, closeDate, closeTime);
  rateCount(row.put_r, row.put_c, putCount, sizeof putCount);
  rateCount(row.put_fail_r, row.put_fail_c, &putFailCount, 4);
  rateCount(row.put1_r, row.put1_c, put1Count, sizeof put1Count);
  rateCount(row.put1_fl_r, row.put1_fl_c, &put1FailCount, 4);
  rateText(row.put_b_r, row.put_b_cs, putBytes);
  row.put_min_b = GetMinValue(putMinBytes, sizeof putMinBytes);
  row.put_max_b = GetMaxValue(putMaxBytes, sizeof putMaxBytes);
  rateCount(row.get_r, row.get_c, getCount, sizeof getCount);
  rateCount(row.get_fl_r, row.get_fl_c, &getFailCount, 4);
  rateText(row.get_b_r, row.get_b_cs, getBytes);
  row.get_min_b = GetMinValue(getMinBytes, sizeof getMinBytes);
  row.get_max_b = GetMaxValue(getMaxBytes, sizeof getMaxBytes);
  rateCount(row.brws_r, row.brws_c, browseCount, sizeof browseCount);
  rateCount(row.brws_fl_r, row.brws_fl_c, &browseFailCount, 4);
  rateText(row.brws_b_r, row.brws_b_cs, browseBytes);
  row.brw_min_b = GetMinValue(browseMinBytes, sizeof browseMinBytes);
  row.brw_max_b = GetMaxValue(browseMaxBytes, sizeof browseMaxBytes);
  row.qtim_avg = GetAvgValue(timeOnQAvg, sizeof timeOnQAvg);
  row.qtim_min = GetMinValue(timeOnQMin, sizeof timeOnQMin);
  row.qtim_max = GetMaxValue(timeOnQMax, sizeof timeOnQMax);
  rateCount(row.gen_msg_r, row.gen_msg_c, &generatedMsgCount, 4);
  return 1;
}

int AGFQueueAccountingGroupInfo::GetMessageDetailData(zvx_qmvximdet_data_t& row, int metric, int interval) {
  const int32_t* counts[] = {putCount, put1Count, getCount, browseCount};
  const int64_t* bytes[] = {putBytes, getBytes, browseBytes};
  const int32_t* sizes[] = {putMinBytes,    putMaxBytes,    getMinBytes, getMaxBytes, browseMinBytes,
                            browseMaxBytes, timeOnQAvg,     timeOnQMin,  timeOnQMax};
  if (metric < 0 || metric >= kQueueMessageMetrics) return 0;
  row.msg_metr = metric;
  row.samphdl = sampleHandle;
  if (metric <= 3) {
    GetIntRateCount(row.npm_r, row.npm_c, counts[metric][0], interval);
    GetIntRateCount(row.pm_r, row.pm_c, counts[metric][1], interval);
  } else if (metric <= 6) {
    MakeInt64ArrayRate(row.npm_r, row.npm_c, &bytes[metric - 4][0], 8, interval);
    MakeInt64ArrayRate(row.pm_r, row.pm_c, &bytes[metric - 4][1], 8, interval);
  } else {
    row.npm_c = sizes[metric - 7][0];
    row.pm_c = sizes[metric - 7][1];
    row.npm_r = -1;
    row.pm_r = -1;
  }
  return 1;
}

void AGFQueueAccountingGroupInfo::Print() const {
  TracePrintf(kPrint, RAS1_DETAIL,
              "group %d handle %d queue <%s> created %s %s type %d deftype %d opens %d (%s %s) closes %d (%s %s)\n",
              index, sampleHandle, queueName, createDate, createTime, qType, qDefinitionType, openCount, openDate,
              openTime, closeCount, closeDate, closeTime);
  TracePrintf(kPrint, RAS1_DETAIL, "puts %d,%d failed %d put1s %d,%d failed %d bytes %lld,%lld sizes %d,%d to %d,%d\n",
              putCount[0], putCount[1], putFailCount, put1Count[0], put1Count[1], put1FailCount,
              static_cast<long long>(putBytes[0]), static_cast<long long>(putBytes[1]), putMinBytes[0],
              putMinBytes[1], putMaxBytes[0], putMaxBytes[1]);
  TracePrintf(kPrint, RAS1_DETAIL, "gets %d,%d failed %d bytes %lld,%lld sizes %d,%d to %d,%d\n", getCount[0],
              getCount[1], getFailCount, static_cast<long long>(getBytes[0]), static_cast<long long>(getBytes[1]),
              getMinBytes[0], getMinBytes[1], getMaxBytes[0], getMaxBytes[1]);
  TracePrintf(kPrint, RAS1_DETAIL, "browses %d,%d failed %d bytes %lld,%lld sizes %d,%d to %d,%d\n", browseCount[0],
              browseCount[1], browseFailCount, static_cast<long long>(browseBytes[0]),
              static_cast<long long>(browseBytes[1]), browseMinBytes[0], browseMinBytes[1], browseMaxBytes[0],
              browseMaxBytes[1]);
  TracePrintf(kPrint, RAS1_DETAIL, "generated %d time on queue min %d,%d avg %d,%d max %d,%d\n", generatedMsgCount,
              timeOnQMin[0], timeOnQMin[1], timeOnQAvg[0], timeOnQAvg[1], timeOnQMax[0], timeOnQMax[1]);
}

AGFQueueAccounting::AGFQueueAccounting() {
  callHis = 1;
  init();
}

AGFQueueAccounting::~AGFQueueAccounting() {
  for (AGFQueueAccountingGroupInfo* group : groups) delete group;
}

void AGFQueueAccounting::init() {
  AGFAccountStatisticsBase::init();
  AccountingConnection::init();
  objectCount = 0;
}

int AGFQueueAccounting::parsePCF(PCFMessage* message) {
  PCFMessageIterator p(message);
  const int count = message != nullptr ? message->NumberParameters() : 0;
  for (int i = 0; i < count && !p.IsNull() && p.Length() > 0; ++i, ++p) {
    const int id = p.Parameter();
    switch (id) {
      case 31: case 2015: case 2707: case 2708: case 2711: case 2712:
        AGFAccountStatisticsBase::parsePCF(p);
        continue;
      case 732:
        objectCount = p.Value();
        continue;
      case kQueueGroup: {
        if (p.Type() != kPCFGroup) break;
        auto* group = new AGFQueueAccountingGroupInfo(static_cast<int>(groups.size()), getNextSampleHandle());
        if (group->parseGroupPCF(p))
          groups.push_back(group);
        else
          delete group;
        continue;
      }
    }
    if (!parse(p)) TraceUnparsed(id);
  }
  MakeSecElapsed();
  if (TraceOn(kParse, RAS1_DETAIL)) Print();
  return 1;
}

void AGFQueueAccounting::Print() {
  AGFAccountStatisticsBase::Print();
  print("Queue accounting");
  TracePrintf(kPrint, RAS1_DETAIL, "objects %d groups %zu\n", objectCount, groups.size());
  for (const AGFQueueAccountingGroupInfo* group : groups) group->Print();
}

int AGFQueueAccounting::GetData(zvx_qmq_acct_base& agent, zvx_qmq_acct_data_t& row, const char* queueName,
                                int history) {
  if (history) {
    if (hisAccess) return 1;
    hisAccess = 1;
  }
  int result = 0;
  for (AGFQueueAccountingGroupInfo* group : groups) {
    zvx_qmq_acct_data_t copy = row;
    initQueueAccountingData(copy);
    if (!group->matchQName(queueName)) continue;
    group->GetData(copy, secElapsed);
    FormatDateTime(copy.intst_dttm, sizeof copy.intst_dttm, startDate, startTime);
    FormatDateTime(copy.inted_dttm, sizeof copy.inted_dttm, endDate, endTime);
    copy.cmd_level = commandLevel;
    char text[49];
    AGF_CopyUnpad(text, connectionId, 48);
    FillString(copy.connid, text, sizeof copy.connid, 48);
    copy.seq_num = seqNumber;
    FillString(copy.app_name, applicationName, sizeof copy.app_name, sizeof copy.app_name);
    copy.app_pid = applicationPid;
    copy.app_tid = applicationTid;
    AGF_CopyUnpad(text, userId, 12);
    FillString(copy.user_id, text, sizeof copy.user_id, 12);
    copy.obj_count = objectCount;
    copy.intrvl_tm = secElapsed;
    agent.AddData(&copy, 1);
    result = 1;
  }
  return result;
}

int AGFQueueAccounting::GetMessageDetailData(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row,
                                             AGFQueueAccountingGroupInfo* group) {
  return AddQueueGroupMessageRows(*this, agent, row, group);
}

int AGFQueueAccounting::GetMessageData(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int sampleHandle,
                                       int history) {
  return AddQueueMessageRows(*this, agent, row, groups, sampleHandle, history);
}

}  // namespace zvx
