/*
 * Turns one VXI accounting message into a record and the record into table rows. parsePCF offers
 * each parameter to the record's own fields, then to the call counters, then to the connection
 * part, and finally assigns the sample handle. GetData later builds the main row, while the
 * message and call rows come from the shared counters bundle and carry the same handle. Fields
 * that the message lacks keep what init() gave them.
 */
#include "zvx/streams/vxi_accounting.h"

#include <algorithm>
#include <cstring>

#include "zvx/access/field_format.h"
#include "zvx/access/hex_format.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/trace.h"
#include "zvx/streams/message_counters.h"
#include "zvx/streams/record_parse.h"
#include "zvx/streams/record_rows.h"
#include "zvx/streams/vxi_detail_rows.h"
#include "zvx_qmvxiacct.h"

namespace zvx {

namespace {

TracePoint kParse = RAS1_POINT("zvxacct", "AGFVXIAccounting::parsePCF");
TracePoint kPrint = RAS1_POINT("zvxacct", "AGFVXIAccounting::Print");
TracePoint kUnparsed = RAS1_POINT("zvxacct", "parsePCF");

constexpr int kConnectionIdBytes = 24;

}  // namespace

void TraceUnparsed(int parameter) {
  TracePrintf(kUnparsed, RAS1_DETAIL, "UnParsed PCF parameter is [%d]\n", parameter);
}

// Numbers start at -1 rather than 0, so a parameter that never arrived can be told from one that
// was really 0.
void AccountingConnection::init() {
  AGFASInfoBase::initWithNull(connectionId, sizeof connectionId);
  seqNumber = -1;
  AGFASInfoBase::initWithNull(applicationName, sizeof applicationName);
  applicationPid = -1;
  applicationTid = -1;
  AGFASInfoBase::initWithNull(userId, sizeof userId);
}

// Returns 1 when the parameter belongs to the connection and 0 when it does not, which lets a
// caller chain it with other parsers.
int AccountingConnection::parse(PCFMessageIterator& parameter) {
  switch (parameter.Parameter()) {
    case 7006: {
      // At most 24 bytes of the identifier, however long the message says it is.
      const unsigned char* data = reinterpret_cast<const unsigned char*>(parameter.Strings());
      const int length = std::min(parameter.StringLength(), kConnectionIdBytes);
      // Each byte becomes two hexadecimal characters, so the 24-byte limit matches the 48 given
      // here: a stated length of 30 is cut to 24. Missing or empty data leaves the initial value.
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

// A null or empty name is no filter and matches every record. Otherwise the comparison is exact,
// including case and any trailing blanks.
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
  // Works on a temporary, so it has an effect only as long as the bundle refers to this record's
  // members instead of holding copies. parsePCF depends on the same thing.
  counters().init();
}

// Does not call init(), so values from an earlier message would remain if a record were parsed
// into twice. The result is 1 whatever the message held.
int AGFVXIAccounting::parsePCF(PCFMessage* message) {
  const VXICallCounters calls = counters();
  ParseRecordParameters(*this, message, [this, &calls](PCFMessageIterator& p) -> int {
    switch (p.Parameter()) {
      case 2703: PCFCopyString(connDate, sizeof connDate, p); return 1;
      case 2704: PCFCopyString(connTime, sizeof connTime, p); return 1;
      case 3506: PCFCopyString(connName, sizeof connName, p); return 1;
      case 3501: PCFCopyString(channelName, sizeof channelName, p); return 1;
      case 2705: PCFCopyString(discDate, sizeof discDate, p); return 1;
      case 2706: PCFCopyString(discTime, sizeof discTime, p); return 1;
      case 716: discType = p.Value(); return 1;
    }
    // The connection part is tried only if the counters decline the parameter. A result of 0 tells
    // the caller that nothing here took it.
    return calls.parse(p) || parse(p);
  });
  // Assigned once parsing is over, so the trace below and all rows made later show the same
  // handle.
  sampleHandle = getNextSampleHandle();
  if (TraceOn(kParse, RAS1_DETAIL)) Print();
  return 1;
}

void AGFVXIAccounting::Print() {
  AGFAccountStatisticsBase::Print();
  print("VXI accounting");
  TracePrintf(kPrint, RAS1_DETAIL, "handle %d connected %s %s name <%s> channel <%s> disconnected %s %s type %d\n",
              sampleHandle, connDate, connTime, connName, channelName, discDate, discTime, discType);
  counters().print(kPrint);
  TracePrintf(kPrint, RAS1_DETAIL, "failures put %d put1 %d get %d browse %d; commits %d failed %d backouts %d\n",
              putFailCount, put1FailCount, getFailCount, browseFailCount, commitCount, commitFailCount, backCount);
}

// Returns 1 both when a row is added and when HistoryTaken() says to skip the record, so the
// result does not tell whether there was a row.
int AGFVXIAccounting::GetData(zvx_qmvxiacct_base& agent, zvx_qmvxiacct_data_t& row, int history) {
  if (HistoryTaken(history, hisAccess)) return 1;
  // Filled in a copy, so the caller's row stays unchanged and can serve for the next record.
  zvx_qmvxiacct_data_t copy = row;
  initVXIAccountingData(copy);
  copy.samphdl = sampleHandle;
  FillIntervalColumns(*this, copy);
  copy.cmd_level = commandLevel;
  // Copies the full width of the column, not just the text, here and for the user, connection and
  // channel names. Each member must therefore be at least as wide as its column.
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
  counters().fill(copy, secElapsed);
  agent.AddData(&copy, 1);
  return 1;
}

// Bundles the counters by position, with the put, get and browse group in the inner braces. The
// order must follow the declaration of VXICallCounters: two swapped counters of the same type
// would still compile but end up in each other's columns.
VXICallCounters AGFVXIAccounting::counters() {
  return {openCount, openFailCount, closeCount, closeFailCount, inqCount, inqFailCount, setCount, setFailCount,
          {putCount, putFailCount, put1Count, put1FailCount, putBytes, getCount, getFailCount, getBytes, browseCount,
           browseFailCount, browseBytes},
          commitCount, commitFailCount, backCount};
}

// Fills one row for the given metric. Passing sampleHandle ties it to the main row, where GetData
// stores the same value in samphdl.
int AGFVXIAccounting::GetMessageDetailData(zvx_qmvximdet_data_t& row, int metric) {
  return counters().messageDetail(*this, row, metric, sampleHandle);
}

// Leaves the history flag to the shared helper; unlike GetData, it makes no HistoryTaken() check
// of its own.
int AGFVXIAccounting::GetMessageData(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int history) {
  return AddVXIMessageRows(*this, agent, row, history);
}

// The counterpart of GetMessageDetailData for calls: same bundle and same handle, but a row of the
// call table.
int AGFVXIAccounting::GetCallDetail(zvx_qmvxicdet_data_t& row, int metric) {
  return counters().callDetail(*this, row, metric, sampleHandle);
}

int AGFVXIAccounting::GetCallData(zvx_qmvxicdet_base& agent, zvx_qmvxicdet_data_t& row, int history) {
  return AddVXICallRows(*this, agent, row, history);
}

}  // namespace zvx
