#include "zvx/streams/vxi_statistics.h"

#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/trace.h"
#include "zvx/streams/vxi_detail_rows.h"
#include "zvx_qmvxistat.h"

namespace zvx {

namespace {

TracePoint kParse = RAS1_POINT("zvxstat", "AGFVXIStatistics::parsePCF");
TracePoint kPrint = RAS1_POINT("zvxstat", "AGFVXIStatistics::Print");

// Up to 13 values as "n,n,..." (each at most 11 characters with its comma).
struct ArrayText {
  char text[kObjectTypes * 12 + 1];
};

ArrayText arrayText(const int32_t* values, int bytes) {
  ArrayText out;
  AGFASInfoBase::FormatIntArray(out.text, sizeof out.text, values, bytes);
  return out;
}

ArrayText array64Text(const int64_t* values, int bytes) {
  ArrayText out;
  AGFASInfoBase::FormatInt64Array(out.text, sizeof out.text, values, bytes);
  return out;
}

}  // namespace

AGFVXIStatistics::AGFVXIStatistics() { init(); }

void AGFVXIStatistics::init() {
  conns = connsFailed = connsMax = -1;
  initIntArray(discs, 0, sizeof discs);
  for (int32_t* a : {opens, opensFailed, closes, closesFailed, inqs, inqsFailed, sets, setsFailed})
    initIntArray(a, 0, kObjectTypes * 4);
  for (int32_t* a : {puts, put1s, gets, browses}) initIntArray(a, 0, kPersistences * 4);
  for (int64_t* a : {putBytes, getBytes, browseBytes}) initInt64Array(a, 0, kPersistences * 8);
  putsFailed = put1sFailed = getsFailed = browsesFailed = 0;
  commits = commitsFailed = backouts = msgsExpired = msgsPurged = 0;
}

int AGFVXIStatistics::parsePCF(PCFMessage* message) {
  PCFMessageIterator p(message);
  const int count = message != nullptr ? message->NumberParameters() : 0;
  for (int i = 0; i < count && !p.IsNull() && p.Length() > 0; ++i, ++p) {
    switch (p.Parameter()) {
      case 31: case 2015: case 2707: case 2708: case 2711: case 2712:
        AGFAccountStatisticsBase::parsePCF(p);
        break;
      case 712: conns = p.Value(); break;
      case 749: connsFailed = p.Value(); break;
      case 713: connsMax = p.Value(); break;
      case 714: PCFIntArray(p, discs, sizeof discs); break;
      case 733: PCFIntArray(p, opens, sizeof opens); break;
      case 751: PCFIntArray(p, opensFailed, sizeof opensFailed); break;
      case 709: PCFIntArray(p, closes, sizeof closes); break;
      case 757: PCFIntArray(p, closesFailed, sizeof closesFailed); break;
      case 727: PCFIntArray(p, inqs, sizeof inqs); break;
      case 752: PCFIntArray(p, inqsFailed, sizeof inqsFailed); break;
      case 744: PCFIntArray(p, sets, sizeof sets); break;
      case 753: PCFIntArray(p, setsFailed, sizeof setsFailed); break;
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
      case 710: commits = p.Value(); break;
      case 711: commitsFailed = p.Value(); break;
      case 704: backouts = p.Value(); break;
      case 758: msgsExpired = p.Value(); break;
      case 760: msgsPurged = p.Value(); break;
      default: TraceUnparsed(p.Parameter());
    }
  }
  MakeSecElapsed();
  sampleHandle = getNextSampleHandle();
  if (TraceOn(kParse, RAS1_DETAIL)) Print();
  return 1;
}

void AGFVXIStatistics::Print() {
  TracePrintf(kPrint, RAS1_DETAIL, "VXI statistics handle %d\n", sampleHandle);
  AGFAccountStatisticsBase::Print();
  TracePrintf(kPrint, RAS1_DETAIL, "connects %d failed %d highest %d disconnects %s\n", conns, connsFailed, connsMax,
              arrayText(discs, sizeof discs).text);
  const struct {
    const char* name;
    const int32_t* values;
    int bytes;
  } arrays[] = {
      {"opens", opens, sizeof opens},          {"open failures", opensFailed, sizeof opensFailed},
      {"closes", closes, sizeof closes},       {"close failures", closesFailed, sizeof closesFailed},
      {"inquires", inqs, sizeof inqs},         {"inquire failures", inqsFailed, sizeof inqsFailed},
      {"sets", sets, sizeof sets},             {"set failures", setsFailed, sizeof setsFailed},
      {"puts", puts, sizeof puts},             {"put1s", put1s, sizeof put1s},
      {"gets", gets, sizeof gets},             {"browses", browses, sizeof browses},
  };
  for (const auto& a : arrays) TracePrintf(kPrint, RAS1_DETAIL, "%s: %s\n", a.name, arrayText(a.values, a.bytes).text);
  TracePrintf(kPrint, RAS1_DETAIL, "bytes put %s got %s browsed %s\n", array64Text(putBytes, sizeof putBytes).text,
              array64Text(getBytes, sizeof getBytes).text, array64Text(browseBytes, sizeof browseBytes).text);
  TracePrintf(kPrint, RAS1_DETAIL,
              "failures put %d put1 %d get %d browse %d; commits %d failed %d backouts %d; expired %d purged %d\n",
              putsFailed, put1sFailed, getsFailed, browsesFailed, commits, commitsFailed, backouts, msgsExpired,
              msgsPurged);
}

int AGFVXIStatistics::GetData(zvx_qmvxistat_base& agent, zvx_qmvxistat_data_t& row, int history) {
  if (history) {
    if (hisAccess) return 1;
    hisAccess = 1;
  }
  zvx_qmvxistat_data_t copy = row;
  initVXIStatisticsData(copy);
  const int interval = secElapsed;
  auto rateCount = [interval](int32_t& rate, int32_t& count, const int32_t* values, int bytes) {
    MakeIntArrayRate(rate, count, values, bytes, interval);
  };
  auto rateText = [interval](int32_t& rate, char (&text)[20], const int64_t* values) {
    MakeInt64ArrayRate(rate, text, sizeof text, values, kPersistences * 8, interval);
  };
  copy.samphdl = sampleHandle;
  FormatDateTime(copy.intst_dttm, sizeof copy.intst_dttm, startDate, startTime);
  FormatDateTime(copy.inted_dttm, sizeof copy.inted_dttm, endDate, endTime);
  copy.cmd_level = commandLevel;
  rateCount(copy.conn_r, copy.conn_c, &conns, 4);
  rateCount(copy.conn_fl_r, copy.conn_fl_c, &connsFailed, 4);
  copy.conn_max = connsMax;
  rateCount(copy.dsc_nrm_r, copy.dsc_nrm_c, &discs[0], 4);
  rateCount(copy.dsc_imp_r, copy.dsc_imp_c, &discs[1], 4);
  rateCount(copy.dsc_qmgr_r, copy.dsc_qmgr_c, &discs[2], 4);
  rateCount(copy.opn_r, copy.opn_c, opens, sizeof opens);
  rateCount(copy.ofl_r, copy.ofl_c, opensFailed, sizeof opensFailed);
  rateCount(copy.cls_r, copy.cls_c, closes, sizeof closes);
  rateCount(copy.cfl_r, copy.cfl_c, closesFailed, sizeof closesFailed);
  rateCount(copy.inq_r, copy.inq_c, inqs, sizeof inqs);
  rateCount(copy.ifl_r, copy.ifl_c, inqsFailed, sizeof inqsFailed);
  rateCount(copy.set_r, copy.set_c, sets, sizeof sets);
  rateCount(copy.sfl_r, copy.sfl_c, setsFailed, sizeof setsFailed);
  rateCount(copy.put_r, copy.put_c, puts, sizeof puts);
  rateCount(copy.put_fail_r, copy.put_fail_c, &putsFailed, 4);
  rateCount(copy.put1_r, copy.put1_c, put1s, sizeof put1s);
  rateCount(copy.put1_fl_r, copy.put1_fl_c, &put1sFailed, 4);
  rateText(copy.put_b_r, copy.put_b_cs, putBytes);
  rateCount(copy.get_r, copy.get_c, gets, sizeof gets);
  rateCount(copy.get_fl_r, copy.get_fl_c, &getsFailed, 4);
  rateText(copy.get_b_r, copy.get_b_cs, getBytes);
  rateCount(copy.brws_r, copy.brws_c, browses, sizeof browses);
  rateCount(copy.brws_fl_r, copy.brws_fl_c, &browsesFailed, 4);
  rateText(copy.brws_b_r, copy.brws_b_cs, browseBytes);
  rateCount(copy.commit_r, copy.commit_c, &commits, 4);
  rateCount(copy.cmmt_fl_r, copy.cmmt_fl_c, &commitsFailed, 4);
  rateCount(copy.backout_r, copy.backout_c, &backouts, 4);
  rateCount(copy.msg_exp_r, copy.msg_exp_c, &msgsExpired, 4);
  rateCount(copy.purge_r, copy.purge_c, &msgsPurged, 4);
  copy.intrvl_tm = secElapsed;
  agent.AddData(&copy, 1);
  return 1;
}

int AGFVXIStatistics::GetMessageDetailData(zvx_qmvximdet_data_t& row, int metric) {
  const int32_t* const calls[] = {puts, put1s, gets, browses};
  const int64_t* const bytes[] = {putBytes, getBytes, browseBytes};
  return FillMessageDetail(row, metric, sampleHandle, calls, bytes);
}

int AGFVXIStatistics::GetMessageData(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int history) {
  return AddVXIMessageRows(*this, agent, row, history);
}

int AGFVXIStatistics::GetCallDetail(zvx_qmvxicdet_data_t& row, int metric) {
  const int32_t* const calls[] = {opens, opensFailed, closes, closesFailed, inqs, inqsFailed, sets, setsFailed};
  return FillCallDetail(row, metric, sampleHandle, calls);
}

int AGFVXIStatistics::GetCallData(zvx_qmvxicdet_base& agent, zvx_qmvxicdet_data_t& row, int history) {
  return AddVXICallRows(*this, agent, row, history);
}

}  // namespace zvx
