// Fuzzing harness of the filter terms a request brings to the agent's tables,
// as the collectors read them before a sample: the framework's "PARMA" row
// limits, the keys that name one message (and the message actions' terms),
// the history keys and time range, the accounting parameters, the channel
// selector, the on-demand name filters, and each term's fit, description and
// text copy. The request is made by the table's registered manager, as the
// framework makes one.
// Input: a byte choosing the table, a byte of flags (bit 0: sample type 3,
// bit 1: a "UADVISOR_" situation), then up to eight terms, each a byte for
// the column, a byte for the comparison, a byte of flags (bit 0: an integer
// value, bits 1-2: function code 0, 6, 7 or 1, bit 3: ends its AND group) and
// the value as a record (fuzz::InputReader).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "agf/framework_internal.h"
#include "fuzz/testing/input_reader.h"
#include "testing/collector_requests.h"
#include "zvx/access/field_format.h"
#include "zvx/collectors/accounting_request.h"
#include "zvx/collectors/collector_frame.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/collectors/demand_collector.h"
#include "zvx/collectors/history_request.h"
#include "zvx/collectors/message_actions.h"
#include "zvx/collectors/message_keys.h"
#include "zvx/collectors/zvx_qmchannel_agent.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/testing/fuzz_environment.h"

namespace {

const char* const kTables[] = {"QMQUEUE",   "QMCHANNEL", "QMQUEUES",  "QMCHANS",  "QMMSG_SUM", "QMMSG_DET",
                               "QMMSG_DATA", "QMMSG_DEL", "QMMSG_RET", "QMQ_LH",   "QMCH_LH",   "QMEVENTH",
                               "QMQ_ACCT",  "QMQ_STAT",  "QMQ_DATA",  "QMNAMELS", "QMCOMMAND", "QMCH_DATA"};
const char* const kColumns[] = {"PARMA",    "QNAME",      "MSGID",      "CORRELID", "VXMD_CRC", "CMWUID",
                                "SDATE_TIME", "EVDAT_TIME", "CHANNEL",    "CONNAME",  "QMNAME",   "USERID",
                                "STAT_UID", "CHTYPE",     "NAMELIST",   "APPLTAG",  "RQSTSTATUS", "ORIGINNODE"};

RAS1_EPB point = RAS1_POINT(nullptr, "zvxfilters_fuzz");

void readTerms(qnagf& request) {
  using namespace zvx;
  CollectorTrace trace(point, __LINE__);
  RowLimits limits;
  ReadRowLimits(request, limits, SetFirstnLastn);

  for (bool userNeedsValue : {false, true}) {
    MessageKeys keys;
    keys.read(request, userNeedsValue);
    keys.toBytes();
  }
  for (bool forwarding : {false, true}) {
    MessageActionTerms terms;
    ReadMessageActionTerms(request, terms, forwarding);
  }

  char queue[49], channel[21], connection[265], job[29];
  HistoryKey keys[] = {{"QNAME", queue, sizeof queue},
                       {"CHANNEL", channel, sizeof channel},
                       {"CONNAME", connection, sizeof connection},
                       {"APPLTAG", job, sizeof job}};
  TimeRange range;
  ReadHistoryRequest(request, keys, static_cast<int>(std::size(keys)), &range);
  ReadHistoryRequest(request, keys, 1, &range, "EVDAT_TIME");
  (void)HistoryCollectionFlag(request);

  int32_t number = 0;
  char text[49];
  AccountingParameter parameters[] = {{"QNAME", nullptr, 0, text, sizeof text}, {"STAT_UID", &number, -1}};
  (void)AccountingHistoryFlag(request, trace);
  ReadAccountingParameters(request, parameters, static_cast<int>(std::size(parameters)), trace);
  (void)ReadChannelSelector(request);

  char name[49], plain[49], every[49];
  NameFilter byName{"QNAME", NameRule::kEqualTerms, name, sizeof name};
  NameFilter byPlain{"CHANNEL", NameRule::kEqualPlainTerms, plain, sizeof plain};
  NameFilter byEvery{"NAMELIST", NameRule::kEveryTerm, every, sizeof every};
  const char field[48] = "APP.QUEUE.ONE                                  ";
  ReadDemandFilters(request, {&byName, &byPlain, &byEvery}, [&](const FLT1_FILTERINFO& term) {
    (void)TermFits(term, 48);
    (void)DescribeTerm(term);
    (void)FilterInteger(term);
    char copy[49];
    CopyFilterText(copy, sizeof copy, term);
    const auto op = static_cast<_IntfOper>(term.compare);
    (void)GenericNameTerm(term.column, "QNAME", op, copy, field, sizeof field);
    (void)BeginsWithTerm(term.column, "QNAME", op, copy, field, sizeof field);
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zvx::testing::FuzzSetUp();
  // The agent makes its monitored queue manager before its tables take
  // requests and frees it after they have all ended: a request always has one.
  zvx::pAGFVXManagerResource = new zvx::AGFVXManagerResource("QM1", "ZVX.REPLY.QUEUE");
  zvx::testing::RegisterTables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const char* table = kTables[input.byte() % std::size(kTables)];
  const uint8_t flags = input.byte();
  TableManager* manager = agf::findManager(table);
  if (manager == nullptr) return 0;
  RequestDetail detail;
  detail.application = "ZVX";
  detail.table = table;
  detail.user = "fuzzer";
  detail.sampleType = (flags & 1) ? zvx::kSnapshotSampleType : 0;
  detail.hasSituation = (flags & 2) != 0;
  if (detail.hasSituation) detail.situation = "UADVISOR_ZVX_FUZZ";
  for (int i = 0; i < 8 && !input.done(); ++i) {
    agf::FilterTerm term;
    term.column = kColumns[input.byte() % std::size(kColumns)];
    term.info.compare = static_cast<int16_t>(input.byte() % 8);
    const uint8_t termFlags = input.byte();
    static const int32_t functions[] = {0, 6, 7, 1};
    term.info.function = functions[(termFlags >> 1) & 3];
    const std::vector<uint8_t> value = input.record();
    term.value.assign(value.begin(), value.end());
    if (termFlags & 1) {
      term.value.resize(4, '\0');
      term.info.valueType = FLT1_VALUE_INTEGER;
    } else {
      term.info.valueType = FLT1_VALUE_TEXT;
    }
    term.info.valueLength = static_cast<uint16_t>(term.value.size());
    term.info.logical = (termFlags & 8) || input.done() ? FLT1_LOGICAL_END_GROUP : FLT1_LOGICAL_AND;
    detail.terms.push_back(std::move(term));
  }
  ContextInfo context;
  std::unique_ptr<qnagf> request(manager->CreateQnagf(&detail, &context));
  if (request) readTerms(*request);
  zvx::testing::FuzzInputDone();
  return 0;
}
