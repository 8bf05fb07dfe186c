/*
 * Turns a queue accounting message into rows: one object holds the connection-level values and
 * owns a list of groups, one per queue. parsePCF must run first; it fills the connection values
 * and the group list, and each group reads its own parameters. The row methods then walk that list
 * through shared templates, which call back for each group, and scale counts by the elapsed
 * seconds. Counters for puts, gets and browses are reached through a MessageCounters view, so
 * parsing, accounting rows and message detail rows share the same fields.
 */
#include "zvx/streams/queue_accounting.h"

#include <cstring>

#include "zvx/access/field_format.h"
#include "agf/agf.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/trace.h"
#include "zvx/streams/message_counters.h"
#include "zvx/streams/queue_message_rows.h"
#include "zvx/streams/record_parse.h"
#include "zvx_qmq_acct.h"

namespace zvx {

namespace {

TracePoint kParse = RAS1_POINT("zvxacct", "AGFQueueAccounting::parsePCF");
TracePoint kPrint = RAS1_POINT("zvxacct", "AGFQueueAccounting::Print");

// The group parameter that AddGroupRecord looks for; other parameters belong to the connection.
constexpr int kQueueGroup = 8010;

}  // namespace

// Empties the strings, so a queue whose message leaves out a name, date or time yields an empty
// value and not leftover memory. The handle is copied into the rows and links a queue's detail
// rows to its accounting row.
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

// Tries the parameters special to queue accounting first and leaves the rest to the shared
// counters. A parameter added to the switch must return 1, or it would be offered to the counters
// as well.
int AGFQueueAccountingGroupInfo::parseGroupPCF(PCFMessageIterator& group) {
  // Refers to this group's own fields, so the values that counters.parse stores end up in the
  // group although the view itself is local.
  const MessageCounters counters = messageCounters();
  ParseGroupParameters(group, [this, &counters](PCFMessageIterator& p) -> int {
    switch (p.Parameter()) {
      case 2016: PCFCopyString(queueName, sizeof queueName, p); return 1;
      case 2004: PCFCopyString(createDate, sizeof createDate, p); return 1;
      case 2005: PCFCopyString(createTime, sizeof createTime, p); return 1;
      case 20: qType = p.Value(); return 1;
      case 7: qDefinitionType = p.Value(); return 1;
      case 733: openCount = p.Value(); return 1;
      case 2709: PCFCopyString(openDate, sizeof openDate, p); return 1;
      case 2710: PCFCopyString(openTime, sizeof openTime, p); return 1;
      case 709: closeCount = p.Value(); return 1;
      case 2701: PCFCopyString(closeDate, sizeof closeDate, p); return 1;
      case 2702: PCFCopyString(closeTime, sizeof closeTime, p); return 1;
      // The array helpers take the size in bytes, not the number of elements; this holds for each
      // call below.
      case 737: PCFIntArray(p, putMinBytes, sizeof putMinBytes); return 1;
      case 736: PCFIntArray(p, putMaxBytes, sizeof putMaxBytes); return 1;
      case 724: PCFIntArray(p, getMinBytes, sizeof getMinBytes); return 1;
      case 723: PCFIntArray(p, getMaxBytes, sizeof getMaxBytes); return 1;
      case 707: PCFIntArray(p, browseMinBytes, sizeof browseMinBytes); return 1;
      case 706: PCFIntArray(p, browseMaxBytes, sizeof browseMaxBytes); return 1;
      case 721: generatedMsgCount = p.Value(); return 1;
      case 743: PCFIntArray(p, timeOnQMin, sizeof timeOnQMin); return 1;
      case 741: PCFIntArray(p, timeOnQAvg, sizeof timeOnQAvg); return 1;
      case 742: PCFIntArray(p, timeOnQMax, sizeof timeOnQMax); return 1;
    }
    // Reached only by ids that no case took; its result tells the walker whether the parameter was
    // known.
    return counters.parse(p);
  });
  return 1;
}

// The order must match the members of MessageCounters: these are positional initializers, and two
// swapped counts of the same type would still compile.
MessageCounters AGFQueueAccountingGroupInfo::messageCounters() {
  return {putCount, putFailCount, put1Count, put1FailCount, putBytes, getCount, getFailCount, getBytes, browseCount,
          browseFailCount, browseBytes};
}

// A null or empty name selects every queue. Otherwise the match is exact and case-sensitive,
// without wildcards, so "Q1" doesn't select "Q10".
int AGFQueueAccountingGroupInfo::matchQName(const char* name) const {
  return name == nullptr || name[0] == '\0' || std::strcmp(name, queueName) == 0 ? 1 : 0;
}

// Writes only the queue's own columns; the connection columns are added by the caller, which must
// also have set the row's defaults. The interval, in seconds, is the basis of the rates.
int AGFQueueAccountingGroupInfo::GetData(zvx_qmq_acct_data_t& row, int interval) {
  auto rateCount = [interval](int32_t& rate, int32_t& count, const int32_t* value) {
    // The 4 is a size in bytes: a single count is passed as an array of one 32-bit integer, so it
    // can share the helper meant for arrays.
    MakeIntArrayRate(rate, count, value, 4, interval);
  };
  row.samphdl = sampleHandle;
  FillString(row.qname, queueName, sizeof row.qname, sizeof row.qname);
  FormatDateTime(row.crt_dttm, sizeof row.crt_dttm, createDate, createTime);
  row.qtype = qType;
  row.defin_type = qDefinitionType;
  rateCount(row.open_r, row.open_c, &openCount);
  FormatDateTime(row.open_dttm, sizeof row.open_dttm, openDate, openTime);
  rateCount(row.close_r, row.close_c, &closeCount);
  FormatDateTime(row.close_dttm, sizeof row.close_dttm, closeDate, closeTime);
  messageCounters().fill(row, interval);
  // Each size and time is kept as two values, but the row has one column, so the pair is reduced
  // to its minimum, maximum or average.
  row.put_min_b = GetMinValue(putMinBytes, sizeof putMinBytes);
  row.put_max_b = GetMaxValue(putMaxBytes, sizeof putMaxBytes);
  row.get_min_b = GetMinValue(getMinBytes, sizeof getMinBytes);
  row.get_max_b = GetMaxValue(getMaxBytes, sizeof getMaxBytes);
  row.brw_min_b = GetMinValue(browseMinBytes, sizeof browseMinBytes);
  row.brw_max_b = GetMaxValue(browseMaxBytes, sizeof browseMaxBytes);
  row.qtim_avg = GetAvgValue(timeOnQAvg, sizeof timeOnQAvg);
  row.qtim_min = GetMinValue(timeOnQMin, sizeof timeOnQMin);
  row.qtim_max = GetMaxValue(timeOnQMax, sizeof timeOnQMax);
  rateCount(row.gen_msg_r, row.gen_msg_c, &generatedMsgCount);
  return 1;
}

// Fills one detail row for one metric. Metrics below 7 are counts taken from the shared counters;
// from 7 on they are sizes and times from the table. An invalid metric returns 0 and leaves the
// row untouched.
int AGFQueueAccountingGroupInfo::GetMessageDetailData(zvx_qmvximdet_data_t& row, int metric, int interval) {
  // The position is the metric number minus 7: metric 7 reads putMinBytes, 13 timeOnQAvg and 15
  // timeOnQMax. The order therefore fixes which number means what and must not change by itself.
  const int32_t* sizes[] = {putMinBytes,    putMaxBytes,    getMinBytes, getMaxBytes, browseMinBytes,
                            browseMaxBytes, timeOnQAvg,     timeOnQMin,  timeOnQMax};
  if (metric < 0 || metric >= kQueueMessageMetrics) return 0;
  row.msg_metr = metric;
  row.samphdl = sampleHandle;
  // Has to answer true for metrics 0 to 6, because the table index below would otherwise be
  // negative.
  if (!messageCounters().groupDetail(row, metric, interval)) {
    row.npm_c = sizes[metric - 7][0];
    row.pm_c = sizes[metric - 7][1];
    // A size or a time is no count per interval, so both rates are set to -1.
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
  // Inside a constructor this runs the class's own init, even if a derived class overrides it.
  init();
}

// The list holds plain pointers and owns them, so a group must not be deleted or kept by others
// beyond this object's life.
AGFQueueAccounting::~AGFQueueAccounting() {
  for (AGFQueueAccountingGroupInfo* group : groups) delete group;
}

// Resets both bases and the object count but leaves the group list as it is; the groups go only
// with the destructor.
void AGFQueueAccounting::init() {
  AGFAccountStatisticsBase::init();
  AccountingConnection::init();
  objectCount = 0;
}

// Reads the whole message in one walk. The object count is taken here, a queue group becomes a new
// entry of the list, and anything else goes to the connection's parser.
int AGFQueueAccounting::parsePCF(PCFMessage* message) {
  ParseRecordParameters(*this, message, [this](PCFMessageIterator& p) -> int {
    // The order matters: parse is called only when AddGroupRecord reports that the parameter was
    // no queue group.
    if (p.Parameter() != 732) return AddGroupRecord(p, kQueueGroup, groups) || parse(p);
    objectCount = p.Value();
    return 1;
  });
  // Checked first, so the groups are not walked and formatted when detail tracing is off.
  if (TraceOn(kParse, RAS1_DETAIL)) Print();
  return 1;
}

void AGFQueueAccounting::Print() {
  AGFAccountStatisticsBase::Print();
  print("Queue accounting");
  TracePrintf(kPrint, RAS1_DETAIL, "objects %d groups %zu\n", objectCount, groups.size());
  // Each group prints itself after the connection's values, so the trace shows them in list order.
  for (const AGFQueueAccountingGroupInfo* group : groups) group->Print();
}

// Adds a row for each group that matches the queue name. The callback completes a row for one
// group, and its false answer makes the walker skip that group.
int AGFQueueAccounting::GetData(zvx_qmq_acct_base& agent, zvx_qmq_acct_data_t& row, const char* queueName,
                                int history) {
  return AddGroupRows(*this, agent, row, history, groups, objectCount,
                      [this, queueName](AGFQueueAccountingGroupInfo& group, zvx_qmq_acct_data_t& copy) {
                        // Must come before the other assignments, as it would wipe columns already
                        // set.
                        initQueueAccountingData(copy);
                        if (!group.matchQName(queueName)) return false;
                        // secElapsed belongs to the whole record, so the rates of all its queues
                        // rest on the same interval.
                        group.GetData(copy, secElapsed);
                        // Room for 48 characters and the terminating NUL; used again below for the
                        // 12-character user id.
                        char text[49];
                        // Strips the padding before FillString pads the value to the column's own
                        // width.
                        AGF_CopyUnpad(text, connectionId, 48);
                        FillString(copy.connid, text, sizeof copy.connid, 48);
                        copy.seq_num = seqNumber;
                        FillString(copy.app_name, applicationName, sizeof copy.app_name, sizeof copy.app_name);
                        copy.app_pid = applicationPid;
                        copy.app_tid = applicationTid;
                        AGF_CopyUnpad(text, userId, 12);
                        FillString(copy.user_id, text, sizeof copy.user_id, 12);
                        return true;
                      });
}

// Detail rows for the one group given by the caller, unlike GetMessageData, which searches the
// list by sample handle.
int AGFQueueAccounting::GetMessageDetailData(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row,
                                             AGFQueueAccountingGroupInfo* group) {
  return AddQueueGroupMessageRows(*this, agent, row, group);
}

int AGFQueueAccounting::GetMessageData(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int sampleHandle,
                                       int history) {
  return AddQueueMessageRows(*this, agent, row, groups, sampleHandle, history);
}

}  // namespace zvx
