/*
 * Turns one statistics message into table rows: parsePCF stores the parameters in the record's
 * fields, and the row methods read them afterwards, so parsing has to come first. Resetting,
 * parsing, tracing and row filling reach the shared call counters through counters(), which works
 * on this record's own fields. The summary row is built here, while the detail rows come from
 * templates that call back into this class once per metric.
 */
#include "zvx/streams/vxi_statistics.h"

#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/trace.h"
#include "zvx/streams/message_counters.h"
#include "zvx/streams/record_parse.h"
#include "zvx/streams/record_rows.h"
#include "zvx/streams/vxi_detail_rows.h"
#include "zvx_qmvxistat.h"

namespace zvx {

namespace {

TracePoint kParse = RAS1_POINT("zvxstat", "AGFVXIStatistics::parsePCF");
TracePoint kPrint = RAS1_POINT("zvxstat", "AGFVXIStatistics::Print");

}  // namespace

AGFVXIStatistics::AGFVXIStatistics() { init(); }

void AGFVXIStatistics::init() {
  // Connection figures start at -1 and the other counts at 0, so a message without them stays
  // distinct from one that reports zero connections.
  conns = connsFailed = connsMax = -1;
  initIntArray(discs, 0, sizeof discs);
  counters().init();
  msgsExpired = msgsPurged = 0;
}

int AGFVXIStatistics::parsePCF(PCFMessage* message) {
  // The lambda borrows this object by reference, so it has to outlive the parameter loop.
  const VXICallCounters calls = counters();
  ParseRecordParameters(*this, message, [this, &calls](PCFMessageIterator& p) -> int {
    switch (p.Parameter()) {
      case 712: conns = p.Value(); return 1;
      case 749: connsFailed = p.Value(); return 1;
      case 713: connsMax = p.Value(); return 1;
      case 714: PCFIntArray(p, discs, sizeof discs); return 1;
      case 758: msgsExpired = p.Value(); return 1;
      case 760: msgsPurged = p.Value(); return 1;
    }
    // Ids not taken above go to the shared counters, whose result tells the caller whether the
    // parameter was used.
    return calls.parse(p);
  });
  // Drawn before the trace call, so that Print shows the handle the rows will carry.
  sampleHandle = getNextSampleHandle();
  if (TraceOn(kParse, RAS1_DETAIL)) Print();
  return 1;
}

void AGFVXIStatistics::Print() {
  TracePrintf(kPrint, RAS1_DETAIL, "VXI statistics handle %d\n", sampleHandle);
  AGFAccountStatisticsBase::Print();
  TracePrintf(kPrint, RAS1_DETAIL, "connects %d failed %d highest %d disconnects %s\n", conns, connsFailed, connsMax,
              arrayText(discs, sizeof discs).text);
  counters().print(kPrint);
  TracePrintf(kPrint, RAS1_DETAIL,
              "failures put %d put1 %d get %d browse %d; commits %d failed %d backouts %d; expired %d purged %d\n",
              putsFailed, put1sFailed, getsFailed, browsesFailed, commits, commitsFailed, backouts, msgsExpired,
              msgsPurged);
}

int AGFVXIStatistics::GetData(zvx_qmvxistat_base& agent, zvx_qmvxistat_data_t& row, int history) {
  // The summary row has its own marker, apart from messageHis and callHis, so reading one kind
  // leaves the others available.
  if (HistoryTaken(history, hisAccess)) return 1;
  zvx_qmvxistat_data_t copy = row;
  initVXIStatisticsData(copy);
  const int interval = secElapsed;
  auto rateCount = [interval](int32_t& rate, int32_t& count, const int32_t* value) {
    MakeIntArrayRate(rate, count, value, 4, interval);
  };
  copy.samphdl = sampleHandle;
  FillIntervalColumns(*this, copy);
  copy.cmd_level = commandLevel;
  rateCount(copy.conn_r, copy.conn_c, &conns);
  rateCount(copy.conn_fl_r, copy.conn_fl_c, &connsFailed);
  // A peak is not a number of events, so it gets no rate.
  copy.conn_max = connsMax;
  rateCount(copy.dsc_nrm_r, copy.dsc_nrm_c, &discs[0]);
  rateCount(copy.dsc_imp_r, copy.dsc_imp_c, &discs[1]);
  rateCount(copy.dsc_qmgr_r, copy.dsc_qmgr_c, &discs[2]);
  counters().fill(copy, interval);
  rateCount(copy.msg_exp_r, copy.msg_exp_c, &msgsExpired);
  rateCount(copy.purge_r, copy.purge_c, &msgsPurged);
  agent.AddData(&copy, 1);
  return 1;
}

VXICallCounters AGFVXIStatistics::counters() {
  // The order must follow the members of VXICallCounters: two swapped fields of the same type
  // would still compile.
  return {opens, opensFailed, closes, closesFailed, inqs, inqsFailed, sets, setsFailed,
          {puts, putsFailed, put1s, put1sFailed, putBytes, gets, getsFailed, getBytes, browses, browsesFailed,
           browseBytes},
          commits, commitsFailed, backouts};
}

int AGFVXIStatistics::GetMessageDetailData(zvx_qmvximdet_data_t& row, int metric) {
  return counters().messageDetail(*this, row, metric, sampleHandle);
}

int AGFVXIStatistics::GetMessageData(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int history) {
  return AddVXIMessageRows(*this, agent, row, history);
}

int AGFVXIStatistics::GetCallDetail(zvx_qmvxicdet_data_t& row, int metric) {
  return counters().callDetail(*this, row, metric, sampleHandle);
}

int AGFVXIStatistics::GetCallData(zvx_qmvxicdet_base& agent, zvx_qmvxicdet_data_t& row, int history) {
  return AddVXICallRows(*this, agent, row, history);
}

}  // namespace zvx
