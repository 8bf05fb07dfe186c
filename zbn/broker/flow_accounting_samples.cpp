/*
 * Turns one parsed accounting publication into a tree of samples and writes that tree out as table
 * rows. postSample on the flow sample reads the flow attributes, then creates its thread and node
 * samples, and each node creates its terminals. Reading back goes through getAccountingData, which
 * keeps no position of its own: the caller's cursor remembers the next thread, node and terminal.
 * A row must get the flow sample's columns first, because the thread, node and terminal code
 * computes rates from the start and end stamps already in the row. The hold functions tell from
 * atomic marks whether a sample is still wanted by queries.
 */
#include "zbn/broker/flow_accounting_samples.h"

#include <cstddef>
#include <cstring>

#include "agf/ras1.h"
#include "zbn/broker/flow_accounting.h"
#include "zbn/broker/accounting_rate.h"
#include "zbn/model/zbncread.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn/runtime/xml_reply.h"
#include "zbn/runtime/xml_reply_tables.h"
#include "zbn_zbntasmf_data.h"
#include "zbn_zbntasnd_data.h"
#include "zbn_zbntastr_data.h"
#include "zbn_zbntasth_data.h"

namespace zbn {
namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnamfac", "MessageFlowSample");

// Width of the sdttm and edttm row columns, which intervalOf copies back out; both sides must use
// the same value.
constexpr int kTimeWidth = 16;
constexpr int kTextWidth = 20;

using MF = MessageFlowSample::Values;
// Several attributes are read more than once into different fields. @TotalElapsedTime, for
// example, fills a 32-bit number for the numeric column, a text for the character column and a
// 64-bit number for the average. Maxima and minima need no 64-bit copy because nothing is divided
// from them.
_XML_Table_Type MF_XML_Table[] = {
    ZBN_XML_TEXT(MF, "@StartDate", StartDate),
    ZBN_XML_TEXT(MF, "@StartTime", StartTime),
    ZBN_XML_TEXT(MF, "@EndDate", EndDate),
    ZBN_XML_TEXT(MF, "@EndTime", EndTime),
    ZBN_XML_U32(MF, "@TotalElapsedTime", TotalElapsedTime),
    ZBN_XML_U32(MF, "@MaximumElapsedTime", MaximumElapsedTime),
    ZBN_XML_U32(MF, "@MinimumElapsedTime", MinimumElapsedTime),
    ZBN_XML_U32(MF, "@TotalCPUTime", TotalCPUTime),
    ZBN_XML_U32(MF, "@MaximumCPUTime", MaximumCPUTime),
    ZBN_XML_U32(MF, "@MinimumCPUTime", MinimumCPUTime),
    ZBN_XML_U32(MF, "@CPUTimeWaitingForInputMessage", CPUTimeWaitingForInputMessage),
    ZBN_XML_U32(MF, "@ElapsedTimeWaitingForInputMessage", ElapsedTimeWaitingForInputMessage),
    ZBN_XML_U32(MF, "@TotalInputMessages", TotalInputMessages),
    ZBN_XML_U32(MF, "@TotalSizeOfInputMessages", TotalSizeOfInputMessages),
    ZBN_XML_U32(MF, "@MaximumSizeOfInputMessages", MaximumSizeOfInputMessages),
    ZBN_XML_U32(MF, "@MinimumSizeOfInputMessages", MinimumSizeOfInputMessages),
    ZBN_XML_U32(MF, "@NumberOfThreadsInPool", NumberOfThreadsInPool),
    ZBN_XML_U32(MF, "@TimesMaximumNumberOfThreadsReached", TimesMaximumNumberOfThreadsReached),
    ZBN_XML_U32(MF, "@TotalNumberOfVXErrors", TotalNumberOfVXErrors),
    ZBN_XML_U32(MF, "@TotalNumberOfMessagesWithErrors", TotalNumberOfMessagesWithErrors),
    ZBN_XML_U32(MF, "@TotalNumberOfErrorsProcessingMessages", TotalNumberOfErrorsProcessingMessages),
    ZBN_XML_U32(MF, "@TotalNumberOfTimeOutsWaitingForRepliesToAggregateMessages",
        TotalNumberOfTimeOutsWaitingForRepliesToAggregateMessages),
    ZBN_XML_U32(MF, "@TotalNumberOfCommits", TotalNumberOfCommits),
    ZBN_XML_U32(MF, "@TotalNumberOfBackouts", TotalNumberOfBackouts),
    ZBN_XML_TEXT(MF, "@TotalElapsedTime", TotalElapsedTimeText),
    ZBN_XML_TEXT(MF, "@MaximumElapsedTime", MaximumElapsedTimeText),
    ZBN_XML_TEXT(MF, "@MinimumElapsedTime", MinimumElapsedTimeText),
    ZBN_XML_TEXT(MF, "@TotalCPUTime", TotalCPUTimeText),
    ZBN_XML_TEXT(MF, "@MaximumCPUTime", MaximumCPUTimeText),
    ZBN_XML_TEXT(MF, "@MinimumCPUTime", MinimumCPUTimeText),
    ZBN_XML_TEXT(MF, "@CPUTimeWaitingForInputMessage", CPUTimeWaitingForInputMessageText),
    ZBN_XML_TEXT(MF, "@ElapsedTimeWaitingForInputMessage", ElapsedTimeWaitingForInputMessageText),
    ZBN_XML_TEXT(MF, "@TotalSizeOfInputMessages", TotalSizeOfInputMessagesText),
    ZBN_XML_TEXT(MF, "@MaximumSizeOfInputMessages", MaximumSizeOfInputMessagesText),
    ZBN_XML_TEXT(MF, "@MinimumSizeOfInputMessages", MinimumSizeOfInputMessagesText),
    ZBN_XML_U64(MF, "@TotalElapsedTime", TotalElapsedTime64),
    ZBN_XML_U64(MF, "@TotalCPUTime", TotalCPUTime64),
    ZBN_XML_U64(MF, "@TotalSizeOfInputMessages", TotalSizeOfInputMessages64),
    ZBN_XML_TEXT(MF, "@AccountingOrigin", accountingOrigin),
    ZBN_XML_END};

// Values that lie outside the MessageFlow element, so they are read by a separate table with paths
// from the document.
struct Misc {
  uint32_t threadCount;
  uint32_t nodeCount;
  char recordCode[257];
};
_XML_Table_Type Misc_XML_Table[] = {
    ZBN_XML_U32(Misc, "Threads.@Number", threadCount),
    ZBN_XML_U32(Misc, "Nodes.@Number", nodeCount),
    ZBN_XML_TEXT(Misc, "@RecordCode", recordCode),
    ZBN_XML_END};

using TH = ThreadSample::Values;
// The 64-bit fields cover just the three totals that setTimeTotals and setInputMessages divide by
// the message count.
_XML_Table_Type TH_XML_Table[] = {
    ZBN_XML_U32(TH, "@Number", Number),
    ZBN_XML_U32(TH, "@TotalNumberOfInputMessages", TotalNumberOfInputMessages),
    ZBN_XML_U32(TH, "@TotalElapsedTime", TotalElapsedTime),
    ZBN_XML_U32(TH, "@TotalCPUTime", TotalCPUTime),
    ZBN_XML_U32(TH, "@CPUTimeWaitingForInputMessage", CPUTimeWaitingForInputMessage),
    ZBN_XML_U32(TH, "@ElapsedTimeWaitingForInputMessage", ElapsedTimeWaitingForInputMessage),
    ZBN_XML_U32(TH, "@TotalSizeOfInputMessages", TotalSizeOfInputMessages),
    ZBN_XML_U32(TH, "@MaximumSizeOfInputMessages", MaximumSizeOfInputMessages),
    ZBN_XML_U32(TH, "@MinimumSizeOfInputMessages", MinimumSizeOfInputMessages),
    ZBN_XML_TEXT(TH, "@TotalElapsedTime", TotalElapsedTimeText),
    ZBN_XML_TEXT(TH, "@TotalCPUTime", TotalCPUTimeText),
    ZBN_XML_TEXT(TH, "@CPUTimeWaitingForInputMessage", CPUTimeWaitingForInputMessageText),
    ZBN_XML_TEXT(TH, "@ElapsedTimeWaitingForInputMessage", ElapsedTimeWaitingForInputMessageText),
    ZBN_XML_TEXT(TH, "@TotalSizeOfInputMessages", TotalSizeOfInputMessagesText),
    ZBN_XML_TEXT(TH, "@MaximumSizeOfInputMessages", MaximumSizeOfInputMessagesText),
    ZBN_XML_TEXT(TH, "@MinimumSizeOfInputMessages", MinimumSizeOfInputMessagesText),
    ZBN_XML_U64(TH, "@TotalElapsedTime", TotalElapsedTime64),
    ZBN_XML_U64(TH, "@TotalCPUTime", TotalCPUTime64),
    ZBN_XML_U64(TH, "@TotalSizeOfInputMessages", TotalSizeOfInputMessages64),
    ZBN_XML_END};

using ND = NodeSample::Values;
// Label and Type allow 256 characters here, while a terminal's Type holds only eight.
_XML_Table_Type ND_XML_Table[] = {
    ZBN_XML_TEXT(ND, "@Label", Label),
    ZBN_XML_TEXT(ND, "@Type", Type),
    ZBN_XML_U32(ND, "@TotalElapsedTime", TotalElapsedTime),
    ZBN_XML_U32(ND, "@MaximumElapsedTime", MaximumElapsedTime),
    ZBN_XML_U32(ND, "@MinimumElapsedTime", MinimumElapsedTime),
    ZBN_XML_U32(ND, "@TotalCPUTime", TotalCPUTime),
    ZBN_XML_U32(ND, "@MaximumCPUTime", MaximumCPUTime),
    ZBN_XML_U32(ND, "@MinimumCPUTime", MinimumCPUTime),
    ZBN_XML_U32(ND, "@CountOfInvocations", CountOfInvocations),
    ZBN_XML_U32(ND, "@NumberOfInputTerminals", NumberOfInputTerminals),
    ZBN_XML_U32(ND, "@NumberOfOutputTerminals", NumberOfOutputTerminals),
    ZBN_XML_TEXT(ND, "@TotalElapsedTime", TotalElapsedTimeText),
    ZBN_XML_TEXT(ND, "@MaximumElapsedTime", MaximumElapsedTimeText),
    ZBN_XML_TEXT(ND, "@MinimumElapsedTime", MinimumElapsedTimeText),
    ZBN_XML_TEXT(ND, "@TotalCPUTime", TotalCPUTimeText),
    ZBN_XML_TEXT(ND, "@MaximumCPUTime", MaximumCPUTimeText),
    ZBN_XML_TEXT(ND, "@MinimumCPUTime", MinimumCPUTimeText),
    ZBN_XML_U64(ND, "@TotalElapsedTime", TotalElapsedTime64),
    ZBN_XML_U64(ND, "@TotalCPUTime", TotalCPUTime64),
    ZBN_XML_END};

using TR = TerminalSample::Values;
_XML_Table_Type TR_XML_Table[] = {
    ZBN_XML_TEXT(TR, "@Label", Label),
    ZBN_XML_TEXT(TR, "@Type", Type),
    ZBN_XML_U32(TR, "@CountOfInvocations", CountOfInvocations),
    ZBN_XML_END};

// The milliseconds between the row's start and end stamps (columns without terminator).
template <typename Row>
uint32_t intervalOf(const Row* row) {
  // One byte more than the column, zeroed, so that the copied stamp ends in a terminator. The
  // stamps must already be in the row, which setSampleHead does.
  char start[kTimeWidth + 1] = {}, end[kTimeWidth + 1] = {};
  std::memcpy(start, row->sdttm, kTimeWidth);
  std::memcpy(end, row->edttm, kTimeWidth);
  return ZBN_GetTimeDifference(start, end);
}

// The table columns are signed, so a value above 2147483647 shows as negative: 4294967295 becomes
// -1.
int32_t column(uint32_t value) { return static_cast<int32_t>(value); }

// An average column and its text as microseconds (or as a size).
void setAverage(int32_t* number, char* text, uint64_t total, uint32_t count, bool asSize) {
  *number = column(ZBN_RoundedQuotient32(total, count));
  // The text column gets its own 64-bit quotient, so an average too large for the 32-bit number
  // can still be written out. A zero count is passed on to the quotient helpers and not handled
  // here.
  const uint64_t full = ZBN_RoundedQuotient(total, count);
  if (asSize) {
    ZBN_SetSizeCharColumn(text, static_cast<unsigned long long>(full), kTextWidth);
  } else {
    ZBN_SetMicroSecCharColumn(text, static_cast<unsigned long long>(full), kTextWidth);
  }
}

// The total elapsed and CPU time columns with their averages per count:
// thread, node and flow rows share them.
template <typename Row, typename Values>
void setTimeTotals(Row* row, const Values& v, uint32_t count) {
  row->tote = column(v.TotalElapsedTime);
  row->totc = column(v.TotalCPUTime);
  ZBN_SetMicroSecCharColumn(row->tote_s, v.TotalElapsedTimeText, kTextWidth);
  ZBN_SetMicroSecCharColumn(row->totc_s, v.TotalCPUTimeText, kTextWidth);
  // The averages divide the 64-bit totals, not the 32-bit ones stored above. The caller picks the
  // count: input messages for thread and flow rows, invocations for node rows.
  setAverage(&row->avge, row->avge_s, v.TotalElapsedTime64, count, false);
  setAverage(&row->avgc, row->avgc_s, v.TotalCPUTime64, count, false);
}

// The largest and smallest elapsed and CPU times of node and flow rows.
template <typename Row, typename Values>
void setTimeExtremes(Row* row, const Values& v) {
  // Plain copies of the published figures; unlike the totals they take no count, so a sample
  // without messages or invocations needs no special case here.
  row->maxe = column(v.MaximumElapsedTime);
  row->mine = column(v.MinimumElapsedTime);
  row->maxc = column(v.MaximumCPUTime);
  row->minc = column(v.MinimumCPUTime);
  ZBN_SetMicroSecCharColumn(row->maxe_s, v.MaximumElapsedTimeText, kTextWidth);
  ZBN_SetMicroSecCharColumn(row->mine_s, v.MinimumElapsedTimeText, kTextWidth);
  ZBN_SetMicroSecCharColumn(row->maxc_s, v.MaximumCPUTimeText, kTextWidth);
  ZBN_SetMicroSecCharColumn(row->minc_s, v.MinimumCPUTimeText, kTextWidth);
}

// The input-message columns of thread and flow rows: waits, sizes, the
// average size and the message and byte rates over the row's interval.
template <typename Row, typename Values>
void setInputMessages(Row* row, const Values& v, uint32_t messages) {
  row->totm = column(messages);
  row->waitc = column(v.CPUTimeWaitingForInputMessage);
  row->waite = column(v.ElapsedTimeWaitingForInputMessage);
  row->tots = column(v.TotalSizeOfInputMessages);
  row->maxs = column(v.MaximumSizeOfInputMessages);
  row->mins = column(v.MinimumSizeOfInputMessages);
  ZBN_SetMicroSecCharColumn(row->waitc_s, v.CPUTimeWaitingForInputMessageText, kTextWidth);
  ZBN_SetMicroSecCharColumn(row->waite_s, v.ElapsedTimeWaitingForInputMessageText, kTextWidth);
  ZBN_SetSizeCharColumn(row->tots_s, v.TotalSizeOfInputMessagesText, kTextWidth);
  ZBN_SetSizeCharColumn(row->maxs_s, v.MaximumSizeOfInputMessagesText, kTextWidth);
  ZBN_SetSizeCharColumn(row->mins_s, v.MinimumSizeOfInputMessagesText, kTextWidth);
  // The last argument selects size formatting; the time averages pass false and are formatted as
  // microseconds.
  setAverage(&row->avgs, row->avgs_s, v.TotalSizeOfInputMessages64, messages, true);
  // Read from the row and not from the values, because a thread sample has no stamps of its own.
  // setSampleHead must therefore have run on this row, or the rates rest on whatever the row held
  // before.
  const uint32_t ms = intervalOf(row);
  row->irate = column(ZBN_RatePerSecond100(messages, ms));
  row->brate = column(ZBN_RatePerSecond100(v.TotalSizeOfInputMessages64, ms));
}

// The sample columns that rows of every kind take from the flow sample.
template <typename Row>
void setSampleHead(Row* row, unsigned handle, int recordType, const char* recordCode, const MF& v) {
  // The handle and record type mark which sample a row came from, so rows of all four kinds can be
  // matched to the same flow sample.
  row->samph = column(handle);
  row->rtype = recordType;
  ZBN_SetCharColumn(row->rcode, recordCode, sizeof row->rcode);
  ZBN_SetCharColumn(row->aorig, v.accountingOrigin, sizeof row->aorig);
  // Date and time are separate attributes, joined here into one column of kTimeWidth bytes. These
  // two columns are also the input of intervalOf, which is why this function has to come before
  // any rate.
  ZBN_SetAccountingTimeColumn(row->sdttm, v.StartDate, v.StartTime, kTimeWidth);
  ZBN_SetAccountingTimeColumn(row->edttm, v.EndDate, v.EndTime, kTimeWidth);
}

}  // namespace

// ---- ThreadSample ----

bool ThreadSample::postSample(ZBN_XML_ReplyMessage* document, int index, ZBN_Broker_Collector*) {
  // The null node makes the path start from the document, so index counts the thread elements of
  // the whole publication.
  return ZBN_ReadTableElement(document, nullptr, "Threads.ThreadStatistics", index, "Threads.ThreadStatistics",
                              TH_XML_Table, &values) != nullptr;
}

// Thread rows use the thread's own message count for the averages and for the rate, while the
// interval is that of the flow sample.
void ThreadSample::setDataInRow(void* out) const {
  auto* row = static_cast<zbn_zbntasth_data_t*>(out);
  const TH& v = values;
  row->thnum = column(v.Number);
  setTimeTotals(row, v, v.TotalNumberOfInputMessages);
  setInputMessages(row, v, v.TotalNumberOfInputMessages);
}

// ---- TerminalSample ----

void TerminalSample::postSample(ZBN_XML_ReplyMessage* document, CZBXNode** node, int index, ZBN_Broker_Collector*) {
  // The node element is the starting point, so index counts the terminals of that node only. The
  // result is not returned: a terminal that cannot be read keeps its zero values and still has its
  // place in the list.
  ZBN_ReadTableElement(document, node, "TerminalStatistics", index, "TerminalStatistics", TR_XML_Table, &values);
}

void TerminalSample::setDataInRow(void* out) const {
  auto* row = static_cast<zbn_zbntastr_data_t*>(out);
  // The label goes out twice, once as UTF-8 and once converted from it, each limited to the size
  // of its own column.
  ZBN_SetUTF8CharColumn(row->uterm_labl, values.Label, sizeof row->uterm_labl);
  ZBN_SetCharColumnFromUTF8(row->term_label, values.Label, sizeof row->term_label);
  ZBN_SetCharColumn(row->term_type, values.Type, sizeof row->term_type);
  row->invc = column(values.CountOfInvocations);
  // A terminal has no times, so its only derived column is the invocation rate over the stamps in
  // the row.
  row->irate = column(ZBN_RatePerSecond100(values.CountOfInvocations, intervalOf(row)));
}

// ---- NodeSample ----

bool NodeSample::postSample(ZBN_XML_ReplyMessage* document, int index, ZBN_Broker_Collector* collector) {
  CZBXNode* element = ZBN_ReadTableElement(document, nullptr, "Nodes.NodeStatistics", index, "Nodes.NodeStatistics",
                                            ND_XML_Table, &values);
  if (element == nullptr) return false;
  // Counts the elements really present under this node; the published NumberOfInputTerminals and
  // NumberOfOutputTerminals do not affect it. A negative length counts as no terminals.
  const int present = document->getArrayLength(&element, "TerminalStatistics");
  terminalCount_ = present < 0 ? 0 : static_cast<uint32_t>(present);
  // The log line comes before the cut so that it shows the count found.
  if (terminalCount_ > kMaxAccountingChildren) {
    RAS1_Printf(&kTrace, __LINE__, "Node %s has %u terminals; only %u are kept\n", values.Label, terminalCount_,
                kMaxAccountingChildren);
    terminalCount_ = kMaxAccountingChildren;
  }
  terminals_.reserve(terminalCount_);
  for (uint32_t i = 0; i < terminalCount_; ++i) {
    // The sample is added before it is read, so terminals_ ends up with exactly terminalCount_
    // entries whatever the read gives.
    terminals_.push_back(std::make_unique<TerminalSample>());
    terminals_.back()->postSample(document, &element, static_cast<int>(i), collector);
  }
  return true;
}

void NodeSample::setDataInRow(void* out, int rowKind) const {
  const ND& v = values;
  // A terminal row takes just the node's labels from here; TerminalSample fills the rest. The two
  // row types have different layouts, so the kind must match the buffer behind the pointer.
  if (rowKind == kAccountingTerminalRow) {
    auto* row = static_cast<zbn_zbntastr_data_t*>(out);
    ZBN_SetUTF8CharColumn(row->unode_labl, v.Label, sizeof row->unode_labl);
    ZBN_SetCharColumnFromUTF8(row->node_label, v.Label, sizeof row->node_label);
    return;
  }
  if (rowKind != kAccountingNodeRow) return;
  auto* row = static_cast<zbn_zbntasnd_data_t*>(out);
  ZBN_SetUTF8CharColumn(row->unode_labl, v.Label, sizeof row->unode_labl);
  ZBN_SetCharColumnFromUTF8(row->node_label, v.Label, sizeof row->node_label);
  ZBN_SetCharColumn(row->node_type, v.Type, sizeof row->node_type);
  row->invc = column(v.CountOfInvocations);
  row->trmi = column(v.NumberOfInputTerminals);
  row->trmo = column(v.NumberOfOutputTerminals);
  // Node averages are per invocation, since a node has no message count.
  setTimeTotals(row, v, v.CountOfInvocations);
  setTimeExtremes(row, v);
  row->irate = column(ZBN_RatePerSecond100(v.CountOfInvocations, intervalOf(row)));
}

int NodeSample::getAccountingData(void* row, int, accountingDataHandle* cursor, const char* terminalFilter) const {
  // A null or an empty filter lets every terminal through.
  const bool filtered = terminalFilter != nullptr && *terminalFilter != '\0';
  while (cursor->terminalIndex >= 0 && static_cast<size_t>(cursor->terminalIndex) < terminals_.size()) {
    const TerminalSample& terminal = *terminals_[static_cast<size_t>(cursor->terminalIndex)];
    // The cursor moves on before the filter and the return, so the next call resumes after this
    // terminal. With labels a, b, a and filter a, the first call returns entry 0 and leaves index
    // 1, the second returns entry 2 and leaves 3, and the third returns 0.
    ++cursor->terminalIndex;
    if (filtered && std::strcmp(terminal.values.Label, terminalFilter) != 0) continue;
    terminal.setDataInRow(row);
    return 1;
  }
  // Back to zero so that the next node is read from its first terminal;
  // MessageFlowSample::getAccountingData relies on this when it moves on.
  cursor->terminalIndex = 0;
  return 0;
}

// ---- MessageFlowSample ----

MessageFlowSample::MessageFlowSample(unsigned handle, const char* recordTypeText)
    : sampleHandle_(handle),
      recordType_(recordTypeText != nullptr && (recordTypeText[0] == 's' || recordTypeText[0] == 'S')
                      ? kAccountingSnapshot
                      : kAccountingArchive) {}

// With kMaxAccountingChildren at 10000, a Number of 12000 gives 10000 and is logged. If Number
// cannot be parsed and three elements are present, the result is 3.
uint32_t MessageFlowSample::boundedCount(ZBN_XML_ReplyMessage* document, const char* numberPath,
                                         const char* elementsPath, uint32_t read) {
  const char* text = document->getXMLField(numberPath);
  uint64_t number = 0;
  uint32_t count = read;
  // Only the success of this parse matters; the parsed number is dropped and the count comes from
  // read. The check is needed because the value from the table does not tell a published zero from
  // an unreadable attribute.
  if (!ZBN_ReadDecimal(text, kAllOnes32, &number)) {
    const int present = document->getArrayLength(nullptr, elementsPath);
    count = present < 0 ? 0 : static_cast<uint32_t>(present);
  }
  if (count > kMaxAccountingChildren) {
    RAS1_Printf(&kTrace, __LINE__, "%s gives %u samples; only %u are made\n", numberPath, count,
                kMaxAccountingChildren);
    count = kMaxAccountingChildren;
  }
  return count;
}

void MessageFlowSample::postSample(ZBN_XML_ReplyMessage* document, ZBN_Broker_Collector* collector) {
  ZBN_ReadTableElement(document, nullptr, "MessageFlow", 0, "MessageFlow", MF_XML_Table, &values);
  // Zeroed first, so attributes that are absent leave a zero count and an empty record code.
  Misc misc{};
  document->getTableValues(nullptr, Misc_XML_Table, &misc);
  // Both arrays have 257 bytes, so the whole buffer is copied with its terminator; the two sizes
  // must stay equal.
  std::memcpy(recordCode_, misc.recordCode, sizeof recordCode_);
  // The counts are bounded before the reserve calls and loops below, which allocate one sample for
  // each count.
  threadCount_ = boundedCount(document, "Threads.@Number", "Threads.ThreadStatistics", misc.threadCount);
  nodeCount_ = boundedCount(document, "Nodes.@Number", "Nodes.NodeStatistics", misc.nodeCount);
  // Elements come in order: after the first missing one the rest are missing
  // too, and their samples stay zero without another look-up or log line.
  bool present = true;
  threads_.reserve(threadCount_);
  // The list always gets threadCount_ entries, even if fewer elements exist. With a Number of 5
  // and three elements, samples 0 to 2 are filled, the read of index 3 fails, and index 4 is not
  // looked up.
  for (uint32_t i = 0; i < threadCount_; ++i) {
    threads_.push_back(std::make_unique<ThreadSample>());
    if (present) present = threads_.back()->postSample(document, static_cast<int>(i), collector);
  }
  // Set again because missing threads say nothing about the nodes.
  present = true;
  nodes_.reserve(nodeCount_);
  for (uint32_t i = 0; i < nodeCount_; ++i) {
    nodes_.push_back(std::make_unique<NodeSample>());
    if (present) present = nodes_.back()->postSample(document, static_cast<int>(i), collector);
  }
}

// For thread, node and terminal rows only the shared head is written, and the child samples add
// their columns afterwards. An unknown kind leaves the row untouched.
void MessageFlowSample::setDataInRow(void* out, int rowKind) const {
  const MF& v = values;
  switch (rowKind) {
    case kAccountingThreadRow:
      setSampleHead(static_cast<zbn_zbntasth_data_t*>(out), sampleHandle_, recordType_, recordCode_, v);
      return;
    case kAccountingNodeRow:
      setSampleHead(static_cast<zbn_zbntasnd_data_t*>(out), sampleHandle_, recordType_, recordCode_, v);
      return;
    case kAccountingTerminalRow:
      setSampleHead(static_cast<zbn_zbntastr_data_t*>(out), sampleHandle_, recordType_, recordCode_, v);
      return;
    case kAccountingFlowRow:
      break;
    default:
      return;
  }
  auto* row = static_cast<zbn_zbntasmf_data_t*>(out);
  // Must come before setInputMessages, which reads the stamps back from this row.
  setSampleHead(row, sampleHandle_, recordType_, recordCode_, v);
  // These are the bounded counts, equal to the lengths of threads_ and nodes_, and may be lower
  // than the published ones.
  row->tscnt = column(threadCount_);
  row->nscnt = column(nodeCount_);
  ZBN_SetCharColumn(row->sdate, v.StartDate, sizeof row->sdate);
  ZBN_SetCharColumn(row->stime, v.StartTime, sizeof row->stime);
  ZBN_SetCharColumn(row->edate, v.EndDate, sizeof row->edate);
  ZBN_SetCharColumn(row->etime, v.EndTime, sizeof row->etime);
  row->thdp = column(v.NumberOfThreadsInPool);
  row->tmaxt = column(v.TimesMaximumNumberOfThreadsReached);
  row->vxerr = column(v.TotalNumberOfVXErrors);
  row->mserr = column(v.TotalNumberOfMessagesWithErrors);
  row->prerr = column(v.TotalNumberOfErrorsProcessingMessages);
  row->tmout = column(v.TotalNumberOfTimeOutsWaitingForRepliesToAggregateMessages);
  row->cmit = column(v.TotalNumberOfCommits);
  row->bkout = column(v.TotalNumberOfBackouts);
  setTimeTotals(row, v, v.TotalInputMessages);
  setTimeExtremes(row, v);
  setInputMessages(row, v, v.TotalInputMessages);
}

int MessageFlowSample::getAccountingData(void* row, int rowKind, accountingDataHandle* cursor, const char* nodeFilter,
                                         const char* terminalFilter, int threadFilter) const {
  if (rowKind == kAccountingThreadRow) {
    while (cursor->threadIndex >= 0 && static_cast<size_t>(cursor->threadIndex) < threads_.size()) {
      const ThreadSample& thread = *threads_[static_cast<size_t>(cursor->threadIndex)];
      ++cursor->threadIndex;
      // -1 means no filter. Any other value is compared as unsigned with the published thread
      // number, not with the position in the list.
      if (threadFilter != -1 && thread.values.Number != static_cast<uint32_t>(threadFilter)) continue;
      thread.setDataInRow(row);
      return 1;
    }
    // The end of the walk resets the index, so the same cursor can start again on another sample.
    cursor->threadIndex = 0;
    return 0;
  }
  // Flow rows are not walked here, as a sample has just one, which setDataInRow writes.
  if (rowKind != kAccountingNodeRow && rowKind != kAccountingTerminalRow) return 0;
  const bool filtered = nodeFilter != nullptr && *nodeFilter != '\0';
  for (;;) {
    // A null nodeSample means that a node has to be picked. A set one means that an earlier call
    // stopped among its terminals, and the walk resumes there.
    if (cursor->nodeSample == nullptr) {
      while (cursor->nodeIndex >= 0 && static_cast<size_t>(cursor->nodeIndex) < nodes_.size()) {
        const NodeSample* node = nodes_[static_cast<size_t>(cursor->nodeIndex)].get();
        ++cursor->nodeIndex;
        if (filtered && std::strcmp(node->label(), nodeFilter) != 0) continue;
        cursor->nodeSample = node;
        break;
      }
      if (cursor->nodeSample == nullptr) {
        cursor->nodeIndex = 0;
        return 0;
      }
      // Runs only when a node is picked. Later terminal rows of the same node do not get the
      // labels again, so the caller must keep those columns in the row between calls.
      cursor->nodeSample->setDataInRow(row, rowKind);
    }
    if (rowKind == kAccountingNodeRow) {
      // Dropping the node makes the next call pick the one after it, as nodeIndex has already
      // moved on.
      cursor->nodeSample = nullptr;
      return 1;
    }
    if (cursor->nodeSample->getAccountingData(row, rowKind, cursor, terminalFilter) != 0) return 1;
    // This node has no more matching terminals, so the loop goes on to the next one within the
    // same call. Nodes with 2, 0 and 1 terminals thus give three rows, and the empty node does not
    // end the walk.
    cursor->nodeSample = nullptr;
  }
}

void MessageFlowSample::setHistoryDone(int rowKind) {
  // A kind outside 0 to 3 is ignored, which keeps the index inside the array. Relaxed order is
  // enough because each mark stands alone and publishes no other data.
  if (rowKind >= 0 && rowKind < 4) historyDone_[rowKind].store(1, std::memory_order_relaxed);
}

int MessageFlowSample::isHistoryDone(int rowKind) const {
  return rowKind >= 0 && rowKind < 4 && historyDone_[rowKind].load(std::memory_order_relaxed) != 0 ? 1 : 0;
}

// Returns 1 while the sample should be kept. With no kind marked done it is held without a time
// limit. With two readers, one kind done and the last history query at 1000, it is held at 1100
// but not at 1121, since 121 is above 120. Once as many kinds are done as there are readers, it is
// released at once.
int MessageFlowSample::holdForHistoryQuery(int historyReaders, unsigned now) const {
  int done = 0;
  for (const auto& mark : historyDone_) done += mark.load(std::memory_order_relaxed) != 0 ? 1 : 0;
  if (done == 0) return 1;
  const uint32_t since = static_cast<uint32_t>(now) - lastHistoryQuery_.load(std::memory_order_relaxed);
  return done < historyReaders && since <= 120 ? 1 : 0;
}

// Zero stands for no query so far, and such a sample is not held. With a hold time of 60 and a
// last query at 1000, it is held up to and including 1060 and released at 1061.
int MessageFlowSample::holdForCurrentQuery(int holdTime, unsigned now) const {
  const uint32_t last = lastQueryTime_.load(std::memory_order_relaxed);
  if (last == 0) return 0;
  return static_cast<uint32_t>(now) - last <= static_cast<uint32_t>(holdTime) ? 1 : 0;
}

}  // namespace zbn
