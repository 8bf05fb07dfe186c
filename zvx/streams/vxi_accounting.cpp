#include "zvx/streams/vxi_accounting.h"

#include <algorithm>
#include <cstring>

#include "zvx/access/field_format.h"
#include "zvx/access/hex_format.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/trace.h"
#include "zvx/streams/vxi_detail_rows.h"
#include "zvx_qmvxiacct.h"

namespace zvx {

namespace {

TracePoint kParse = RAS1_POINT("zvxacct", "AGFVXIAccounting::parsePCF");
TracePoint kPrint = RAS1_POINT("zvxacct", "AGFVXIAccounting::Print");
TracePoint kUnparsed = RAS1_POINT("zvxacct", "parsePCF");

constexpr int kConnectionIdBytes = 24;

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

// The detail rows of the VXI records, accounting and statistics alike.
int AGFAccountStatisticsBase::FillMessageDetail(zvx_qmvximdet_data_t& row, int metric, int32_t handle,
                                                const int32_t* const calls[4], const int64_t* const bytes[3]) const {
  if (metric >= 0 && metric <= 3) {
    MakeIntArrayRate(row.npm_r, row.npm_c, &calls[metric][0], 4, secElapsed);
    MakeIntArrayRate(row.pm_r, row.pm_c, &calls[metric][1], 4, secElapsed);
  } else if (metric >= 4 && metric <= 6) {
    MakeInt64ArrayRate(row.npm_r, row.npm_c, &bytes[metric - 4][0], 8, secElapsed);
    MakeInt64ArrayRate(row.pm_r, row.pm_c, &bytes[metric - 4][1], 8, secElapsed);
  } else {
    return 0;
  }
  row.msg_metr = metric;
  row.intrvl_tm = secElapsed;
  FormatDateTime(row.intst_dttm, sizeof row.intst_dttm, startDate, startTime);
  FormatDateTime(row.inted_dttm, sizeof row.inted_dttm, endDate, endTime);
  row.samphdl = handle;
  return 1;
}

int AGFAccountStatisticsBase::FillCallDetail(zvx_qmvxicdet_data_t& row, int metric, int32_t handle,
                                             const int32_t* const calls[8]) const {
  if (metric < 0 || metric > 7) return 0;
  if (!BaseGetCallDetail(row, calls[metric], kObjectTypes * 4, secElapsed)) return 0;
  row.call_metr = metric;
  row.intrvl_tm = secElapsed;
  FormatDateTime(row.intst_dttm, sizeof row.intst_dttm, startDate, startTime);
  FormatDateTime(row.inted_dttm, sizeof row.inted_dttm, endDate, endTime);
  row.samphdl = handle;
  return 1;
}

void TraceUnparsed(int parameter) {
  TracePrintf(kUnparsed, RAS1_DETAIL, "UnParsed PCF parameter is [%d]\n", parameter);
}

void AccountingConnection::init() {
  AGFASInfoBase::initWithNull(connectionId, sizeof connectionId);
  seqNumber = -1;
  AGFASInfoBase::initWithNull(applicationName, sizeof applicationName);
  applicationPid = -1;
  applicationTid = -1;
  AGFASInfoBase::initWithNull(userId, sizeof userId);
}

int AccountingConnection::parse(PCFMessageIterator& parameter) {
  switch (parameter.Parameter()) {
    case 7006: {
      // At most 24 bytes of the identifier, however long the message says it is.
      const unsigned char* data = reinterpret_cast<const unsigned char*>(parameter.Strings());
      const int length = std::min(parameter.StringLength(), kConnectionIdBytes);
      if (data != nullptr && length > 0) ZVX_HexToChars(connectionId, data, 48, length, 1);
      return 1;
    }
    case 1079:
      seqNumber = parameter.Value();
      return 1;
    case 3024:
      AGFASInfoBase::PCFCopyString(applicationName, sizeof applicationName, parameter);
      return 1;
    case 1024:
      applicationPid = parameter.Value();
      return 1;
    case 1025:
      applicationTid = parameter.Value();
      return 1;
    case 3025:
      AGFASInfoBase::PCFCopyString(userId, sizeof userId, parameter);
      return 1;
  }
  return 0;
}

int AccountingConnection::matchApplName(const char* name) const {
  return name == nullptr || name[0] == '\0' || std::strcmp(name, applicationName) == 0 ? 1 : 0;
}

void AccountingConnection::print(const char* kind) const {
  TracePrintf(kPrint, RAS1_DETAIL, "%s connection <%s> seq %d appl <%s> pid %d tid %d user <%s>\n", kind,
              connectionId, seqNumber, applicationName, applicationPid, applicationTid, userId);
}

AGFVXIAccounting::AGFVXIAccounting() { init(); }

void AGFVXIAccounting::init() {
  AGFAccountStatisticsBase::init();
  AccountingConnection::init();
  initWithNull(connDate, sizeof connDate);
  initWithNull(connTime, sizeof connTime);
  initWithNull(connName, sizeof connName);
  initWithNull(channelName, sizeof channelName);
  initWithNull(discDate, sizeof discDate);
  initWithNull(discTime, sizeof discTime);
  discType = -1;
  for (int32_t* a : {openCount, openFailCount, closeCount, closeFailCount, inqCount, inqFailCount, setCount,
                     setFailCount})
    initIntArray(a, 0, kObjectTypes * 4);
  for (int32_t* a : {putCount, put1Count, getCount, browseCount}) initIntArray(a, 0, kPersistences * 4);
  for (int64_t* a : {putBytes, getBytes, browseBytes}) initInt64Array(a, 0, kPersistences * 8);
  putFailCount = put1FailCount = getFailCount = browseFailCount = 0;
  commitCount = commitFailCount = backCount = 0;
}

int AGFVXIAccounting::parsePCF(PCFMessage* message) {
  PCFMessageIterator p(message);
  const int count = message != nullptr ? message->NumberParameters() : 0;
  for (int i = 0; i < count && !p.IsNull() && p.Length() > 0; ++i, ++p) {
    const int id = p.Parameter();
    switch (id) {
      case 31: case 2015: case 2707: case 2708: case 2711: case 2712:
        AGFAccountStatisticsBase::parsePCF(p);
        continue;
      case 2703: PCFCopyString(connDate, sizeof connDate, p); continue;
      case 2704: PCFCopyString(connTime, sizeof connTime, p); continue;
      case 3506: PCFCopyString(connName, sizeof connName, p); continue;
      case 3501: PCFCopyString(channelName, sizeof channelName, p); continue;
      case 2705: PCFCopyString(discDate, sizeof discDate, p); continue;
      case 2706: PCFCopyString(discTime, sizeof discTime, p); continue;
      case 716: discType = p.Value(); continue;
      case 733: PCFIntArray(p, openCount, sizeof openCount); continue;
      case 751: PCFIntArray(p, openFailCount, sizeof openFailCount); continue;
      case 709: PCFIntArray(p, closeCount, sizeof closeCount); continue;
      case 757: PCFIntArray(p, closeFailCount, sizeof closeFailCount); continue;
      case 735: PCFIntArray(p, putCount, sizeof putCount); continue;
      case 754: putFailCount = p.Value(); continue;
      case 734: PCFIntArray(p, put1Count, sizeof put1Count); continue;
      case 755: put1FailCount = p.Value(); continue;
      case 748: PCFInt64Array(p, putBytes, sizeof putBytes); continue;
      case 722: PCFIntArray(p, getCount, sizeof getCount); continue;
      case 725: getFailCount = p.Value(); continue;
      case 747: PCFInt64Array(p, getBytes, sizeof getBytes); continue;
      case 705: PCFIntArray(p, browseCount, sizeof browseCount); continue;
      case 708: browseFailCount = p.Value(); continue;
      case 745: PCFInt64Array(p, browseBytes, sizeof browseBytes); continue;
      case 710: commitCount = p.Value(); continue;
      case 711: commitFailCount = p.Value(); continue;
      case 704: backCount = p.Value(); continue;
      case 727: PCFIntArray(p, inqCount, sizeof inqCount); continue;
      case 752: PCFIntArray(p, inqFailCount, sizeof inqFailCount); continue;
      case 744: PCFIntArray(p, setCount, sizeof setCount); continue;
      case 753: PCFIntArray(p, setFailCount, sizeof setFailCount); continue;
    }
    if (!parse(p)) TraceUnparsed(id);
  }
  MakeSecElapsed();
  sampleHandle = getNextSampleHandle();
  if (TraceOn(kParse, RAS1_DETAIL)) Print();
  return 1;
}

void AGFVXIAccounting::Print() {
  AGFAccountStatisticsBase::Print();
  print("VXI accounting");
  TracePrintf(kPrint, RAS1_DETAIL, "handle %d connected %s %s name <%s> channel <%s> disconnected %s %s type %d\n",
              sampleHandle, connDate, connTime, connName, channelName, discDate, discTime, discType);
  const struct {
    const char* name;
    const int32_t* values;
    int bytes;
  } arrays[] = {
      {"opens", openCount, sizeof openCount},        {"open failures", openFailCount, sizeof openFailCount},
      {"closes", closeCount, sizeof closeCount},     {"close failures", closeFailCount, sizeof closeFailCount},
      {"puts", putCount, sizeof putCount},           {"put1s", put1Count, sizeof put1Count},
      {"gets", getCount, sizeof getCount},           {"browses", browseCount, sizeof browseCount},
      {"inquires", inqCount, sizeof inqCount},       {"inquire failures", inqFailCount, sizeof inqFailCount},
      {"sets", setCount, sizeof setCount},           {"set failures", setFailCount, sizeof setFailCount},
  };
  for (const auto& a : arrays) TracePrintf(kPrint, RAS1_DETAIL, "%s: %s\n", a.name, arrayText(a.values, a.bytes).text);
  TracePrintf(kPrint, RAS1_DETAIL, "bytes put %s got %s browsed %s\n", array64Text(putBytes, sizeof putBytes).text,
              array64Text(getBytes, sizeof getBytes).text, array64Text(browseBytes, sizeof browseBytes).text);
  TracePrintf(kPrint, RAS1_DETAIL, "failures put %d put1 %d get %d browse %d; commits %d failed %d backouts %d\n",
              putFailCount, put1FailCount, getFailCount, browseFailCount, commitCount, commitFailCount, backCount);
}

int AGFVXIAccounting::GetData(zvx_qmvxiacct_base& agent, zvx_qmvxiacct_data_t& row, int history) {
  if (history) {
    if (hisAccess) return 1;
    hisAccess = 1;
  }
  zvx_qmvxiacct_data_t copy = row;
  initVXIAccountingData(copy);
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
  std::memcpy(copy.connid, connectionId, sizeof copy.connid);
  copy.seq_num = seqNumber;
  FillString(copy.app_name, applicationName, sizeof copy.app_name, sizeof copy.app_name);
  copy.app_pid = applicationPid;
  copy.app_tid = applicationTid;
  std::memcpy(copy.user_id, userId, sizeof copy.user_id);
  FormatDateTime(copy.conn_dttm, sizeof copy.conn_dttm, connDate, connTime);
  std::memcpy(copy.conn_name, connName, sizeof copy.conn_name);
  std::memcpy(copy.chname, channelName, sizeof copy.chname);
  FormatDateTime(copy.disc_dttm, sizeof copy.disc_dttm, discDate, discTime);
  copy.disc_type = discType;
  rateCount(copy.opn_r, copy.opn_c, openCount, sizeof openCount);
  rateCount(copy.ofl_r, copy.ofl_c, openFailCount, sizeof openFailCount);
  rateCount(copy.cls_r, copy.cls_c, closeCount, sizeof closeCount);
  rateCount(copy.cfl_r, copy.cfl_c, closeFailCount, sizeof closeFailCount);
  rateCount(copy.put_r, copy.put_c, putCount, sizeof putCount);
  rateCount(copy.put_fail_r, copy.put_fail_c, &putFailCount, 4);
  rateCount(copy.put1_r, copy.put1_c, put1Count, sizeof put1Count);
  rateCount(copy.put1_fl_r, copy.put1_fl_c, &put1FailCount, 4);
  rateText(copy.put_b_r, copy.put_b_cs, putBytes);
  rateCount(copy.get_r, copy.get_c, getCount, sizeof getCount);
  rateCount(copy.get_fl_r, copy.get_fl_c, &getFailCount, 4);
  rateText(copy.get_b_r, copy.get_b_cs, getBytes);
  rateCount(copy.brws_r, copy.brws_c, browseCount, sizeof browseCount);
  rateCount(copy.brws_fl_r, copy.brws_fl_c, &browseFailCount, 4);
  rateText(copy.brws_b_r, copy.brws_b_cs, browseBytes);
  rateCount(copy.commit_r, copy.commit_c, &commitCount, 4);
  rateCount(copy.cmmt_fl_r, copy.cmmt_fl_c, &commitFailCount, 4);
  rateCount(copy.backout_r, copy.backout_c, &backCount, 4);
  rateCount(copy.inq_r, copy.inq_c, inqCount, sizeof inqCount);
  rateCount(copy.ifl_r, copy.ifl_c, inqFailCount, sizeof inqFailCount);
  rateCount(copy.set_r, copy.set_c, setCount, sizeof setCount);
  rateCount(copy.sfl_r, copy.sfl_c, setFailCount, sizeof setFailCount);
  copy.intrvl_tm = secElapsed;
  agent.AddData(&copy, 1);
  return 1;
}

int AGFVXIAccounting::GetMessageDetailData(zvx_qmvximdet_data_t& row, int metric) {
  const int32_t* const calls[] = {putCount, put1Count, getCount, browseCount};
  const int64_t* const bytes[] = {putBytes, getBytes, browseBytes};
  return FillMessageDetail(row, metric, sampleHandle, calls, bytes);
}

int AGFVXIAccounting::GetMessageData(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int history) {
  return AddVXIMessageRows(*this, agent, row, history);
}

int AGFVXIAccounting::GetCallDetail(zvx_qmvxicdet_data_t& row, int metric) {
  const int32_t* const calls[] = {openCount, openFailCount, closeCount, closeFailCount,
                                  inqCount,  inqFailCount,  setCount,   setFailCount};
  return FillCallDetail(row, metric, sampleHandle, calls);
}

int AGFVXIAccounting::GetCallData(zvx_qmvxicdet_base& agent, zvx_qmvxicdet_data_t& row, int history) {
  return AddVXICallRows(*this, agent, row, history);
}

}  // namespace zvx
