/*
 * Turns a channel statistics message into a record with a list of channel groups, and that record
 * into table rows. While parsing, the object count stays in the record and other parameters handed
 * to its callback go on to the group list. For a request, a row copy is reset, the group's channel
 * name is compared with the one asked for, and a matching group writes its values, with rates
 * based on the record's secElapsed. That interval must therefore be set before rows are made. The
 * record owns its groups and deletes them with itself.
 */
#include "zvx/streams/channel_statistics.h"

#include <cstring>

#include "zvx/access/field_format.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/trace.h"
#include "zvx/streams/record_parse.h"
#include "zvx/streams/record_rows.h"
#include "zvx_qmch_stat.h"

namespace zvx {

namespace {

TracePoint kParse = RAS1_POINT("zvxstat", "AGFChannelStatistics::parsePCF");
TracePoint kPrint = RAS1_POINT("zvxstat", "AGFChannelStatistics::Print");

constexpr int kChannelGroup = 8012;

}  // namespace

// Clearing the whole arrays matters beyond an empty string: GetData copies two of them as full
// fields, so the bytes after a short name must be NUL.
AGFChannelStatisticsGroupInfo::AGFChannelStatisticsGroupInfo(int groupIndex, int handle)
    : sampleHandle(handle), index(groupIndex) {
  initWithNull(chName, sizeof chName);
  initWithNull(rmtQmgr, sizeof rmtQmgr);
  initWithNull(connName, sizeof connName);
}

int AGFChannelStatisticsGroupInfo::parseGroupPCF(PCFMessageIterator& group) {
  ParseGroupParameters(group, [this](PCFMessageIterator& p) -> int {
    switch (p.Parameter()) {
      case 3501: PCFCopyString(chName, sizeof chName, p); return 1;
      case 2017: PCFCopyString(rmtQmgr, sizeof rmtQmgr, p); return 1;
      case 3506: PCFCopyString(connName, sizeof connName, p); return 1;
      // The byte total is the one value read and kept in 64 bits; the other numbers here are taken
      // with Value.
      case 746: bytes = p.Int64Value(); return 1;
      case 1511: chType = p.Value(); return 1;
      case 728: msgs = p.Value(); return 1;
      case 731: netTimeMin = p.Value(); return 1;
      case 729: netTimeAvg = p.Value(); return 1;
      case 730: netTimeMax = p.Value(); return 1;
      case 719: exitTimeMin = p.Value(); return 1;
      case 717: exitTimeAvg = p.Value(); return 1;
      case 718: exitTimeMax = p.Value(); return 1;
      case 720: fullBatches = p.Value(); return 1;
      case 726: incompleteBatches = p.Value(); return 1;
      case 702: avgBatchSize = p.Value(); return 1;
      case 738: putRetries = p.Value(); return 1;
    }
    // 0 reports a parameter that none of the fields takes, whereas the method itself returns 1 in
    // either case.
    return 0;
  });
  return 1;
}

// A null or empty name selects any channel. Otherwise the match is exact and case sensitive,
// without patterns, and a name padded with blanks does not match because chName is stored without
// its padding.
int AGFChannelStatisticsGroupInfo::matchChannelName(const char* name) const {
  return name == nullptr || name[0] == '\0' || std::strcmp(name, chName) == 0 ? 1 : 0;
}

// Expects a row that initChannelStatisticsData has already reset, since the channel name is laid
// over existing blanks.
int AGFChannelStatisticsGroupInfo::GetData(zvx_qmch_stat_data_t& row, int interval) {
  auto rateCount = [interval](int32_t& rate, int32_t& count, const int32_t* value) {
    // The size of 4 bytes makes the single counter an array of one element: 30 messages in 60
    // seconds give a count of 30 and a rate of 50.
    MakeIntArrayRate(rate, count, value, 4, interval);
  };
  row.samphdl = sampleHandle;
  // The name onto the row's blanks; the remote queue manager and the
  // connection name as whole fields, NUL padded.
  FillString(row.chname, chName, sizeof row.chname, sizeof row.chname);
  row.chtype = chType;
  // The copies below take as many bytes as the row field has, so a field larger than its source
  // would read past the array; this stops the build instead.
  static_assert(sizeof row.rmt_qmgr <= sizeof rmtQmgr && sizeof row.conn_name <= sizeof connName);
  std::memcpy(row.rmt_qmgr, rmtQmgr, sizeof row.rmt_qmgr);
  std::memcpy(row.conn_name, connName, sizeof row.conn_name);
  rateCount(row.msg_r, row.msg_c, &msgs);
  // The total goes out as text, so 3000000000 bytes appear in full where a 32-bit count would turn
  // to -1. The rate is still cut to 32 bits.
  MakeInt64ArrayRate(row.byte_r, row.byte_s, sizeof row.byte_s, &bytes, 8, interval);
  row.nettm_min = netTimeMin;
  row.nettm_avg = netTimeAvg;
  row.nettm_max = netTimeMax;
  row.exittm_min = exitTimeMin;
  row.exittm_avg = exitTimeAvg;
  row.exittm_max = exitTimeMax;
  rateCount(row.full_bat_r, row.full_bat_c, &fullBatches);
  rateCount(row.incm_bat_r, row.incm_bat_c, &incompleteBatches);
  row.avg_bs = avgBatchSize;
  rateCount(row.put_rtr_r, row.put_rtr_c, &putRetries);
  return 1;
}

void AGFChannelStatisticsGroupInfo::Print() const {
  TracePrintf(kPrint, RAS1_DETAIL, "group %d handle %d channel <%s> type %d remote <%s> connection <%s>\n", index,
              sampleHandle, chName, chType, rmtQmgr, connName);
  TracePrintf(kPrint, RAS1_DETAIL,
              "messages %d bytes %lld network time %d/%d/%d exit time %d/%d/%d batches full %d incomplete %d "
              "average size %d put retries %d\n",
              msgs, static_cast<long long>(bytes), netTimeMin, netTimeAvg, netTimeMax, exitTimeMin, exitTimeAvg,
              exitTimeMax, fullBatches, incompleteBatches, avgBatchSize, putRetries);
}

AGFChannelStatistics::AGFChannelStatistics() {
  init();
  // These records count as already seen by the message and call history reads, so canDelete waits
  // only for the table history.
  messageHis = 1;
  callHis = 1;
}

AGFChannelStatistics::~AGFChannelStatistics() {
  for (AGFChannelStatisticsGroupInfo* group : groups) delete group;
}

void AGFChannelStatistics::init() {
  AGFAccountStatisticsBase::init();
  objCount = 0;
}

int AGFChannelStatistics::parsePCF(PCFMessage* message) {
  ParseRecordParameters(*this, message, [this](PCFMessageIterator& p) -> int {
    if (p.Parameter() != 732) return AddGroupRecord(p, kChannelGroup, groups);
    objCount = p.Value();
    return 1;
  });
  if (TraceOn(kParse, RAS1_DETAIL)) Print();
  return 1;
}

void AGFChannelStatistics::Print() {
  AGFAccountStatisticsBase::Print();
  TracePrintf(kPrint, RAS1_DETAIL, "Channel statistics objects %d groups %zu\n", objCount, groups.size());
  for (const AGFChannelStatisticsGroupInfo* group : groups) group->Print();
}

int AGFChannelStatistics::GetData(zvx_qmch_stat_base& agent, zvx_qmch_stat_data_t& row, int history,
                                  const char* channelName) {
  return AddGroupRows(*this, agent, row, history, groups, objCount,
                      [this, channelName](AGFChannelStatisticsGroupInfo& group, zvx_qmch_stat_data_t& copy) {
                        // The reset comes before the group writes, as the other order would wipe
                        // its values. When the name does not match, GetData is skipped and the
                        // result is 0.
                        initChannelStatisticsData(copy);
                        return group.matchChannelName(channelName) && group.GetData(copy, secElapsed);
                      });
}

}  // namespace zvx
