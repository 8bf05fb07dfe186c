// Fuzzing harness of the filter terms a request brings to the broker agent's
// statistics and definition tables, as their collectors read them (the
// accounting, publish/subscribe statistics, flow-statistics and definition
// readers, the user-statistics identifier, the request kind), and of the rows
// the broker collector's fillers then give under the narrowings read: two
// samples through the collectors' sample code, on one broker whose samples,
// snapshot or definitions the input names. Every row must show the names it
// was narrowed by, a narrowing must be a value some equality term named, and
// narrowing only takes rows away: each row is one the same request without
// its name terms gets too. The agent's messages are dropped (no logger), its
// trace kept in memory.
// Input: a byte choosing the table, a byte of request flags (bits 0-1: a
// situation, an on-demand query, a historical collection, a situation named
// "UADVISOR"; bit 2: sample type 3), a byte for the number of names (0-7) and
// each name (record; up to a NUL, at most 600 bytes, and for publications each
// character XML cannot carry made '?'), the samples of the table's family
// (below), then up to 16 terms, each a byte for the column (past the known
// ones: its name as a record), a byte for the comparison (sign-extended), a
// byte of flags (bit 0: an integer value, bit 1: a function word from the next
// byte, bit 2: the value is a name, else a record; bit 3: blanks after the
// name, counted by the next byte; bit 4: a value of neither type; bit 5: ends
// its AND group) and the value. A byte chooses a name (modulo their number).
// Samples:
//   accounting: a byte for the publications (1-4), each the group, the flow, a
//   byte (bit 0: archive), a byte for the threads (0-3) and their numbers, a
//   byte for the nodes (0-3), each its label and a byte for its terminals
//   (0-2) and their labels;
//   publish/subscribe: a byte for the publications (1-4), each a byte for the
//   kind, the group, a byte for the stamp's minute and a byte for the entries
//   (0-3), each two names (multicast group and address, or topic and address);
//   flow statistics and definitions: a byte (bit 0, for the statistics: an
//   earlier snapshot) and a byte for the nodes (1-6), each a byte for its type
//   and four names (group, flow, node, sub-flow or attribute).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "accounting_samples.h"
#include "agf/ras1.h"
#include "definition_samples.h"
#include "fuzz/testing/broken.h"
#include "fuzz/testing/input_reader.h"
#include "pubsub_samples.h"
#include "statistics_samples.h"
#include "zbn/broker/flow_accounting.h"
#include "zbn/broker/pubsub_statistics.h"
#include "zbn/broker/testing/accounting_publication.h"
#include "zbn/broker/testing/discovered_collector.h"
#include "zbn/broker/testing/pubsub_publication.h"
#include "zbn/broker/testing/statistics_publication.h"
#include "zbn/broker/testing/statistics_snapshot.h"
#include "zbn/model/testing/model_root.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/testing/owned_text.h"
#include "zbn/runtime/testing/request_double.h"
#include "zbn_zbntasmf_data.h"
#include "zbn_zbntasnd_data.h"
#include "zbn_zbntastr_data.h"
#include "zbn_zbntasth_data.h"
#include "zbn_zbntdffn_data.h"
#include "zbn_zbntdfmf_data.h"
#include "zbn_zbntdfna_data.h"
#include "zbn_zbntpsmg_data.h"
#include "zbn_zbntpsms_data.h"
#include "zbn_zbntpsmt_data.h"
#include "zbn_zbntpsst_data.h"
#include "zbn_zbntstfn_agent.h"
#include "zbn_zbntstmf_agent.h"
#include "zbn_zbntstsf_agent.h"

namespace {

using namespace zbn;

RAS1_EPB kTrace = RAS1_POINT("zbnfuzz", "zbnfilters_fuzz");
const ProbeKeys kKeys("zbnfuzz0");

// The columns a term names: those the readers look at and two no table reads.
const char* const kColumns[] = {"EXEC_GROUP", "UEXEC_GROP", "MSG_FLOW", "UMSG_FLOW",  "NODE_LABEL", "UNODE_LABL",
                                "TERM_LABEL", "UTERM_LABL", "THNUM",    "RTYPE",      "QTYPE",      "SAMPH",
                                "QUERYTYPE",  "MC_GROUP",   "MC_TOPIC", "SUB_FLOW",   "USUB_FLOW",  "STAT_UID",
                                "ORIGINNODE", "QMNAME"};
// The columns that name objects: the request without them narrows by nothing.
const std::set<std::string> kNameColumns = {"EXEC_GROUP", "UEXEC_GROP", "MSG_FLOW",   "UMSG_FLOW", "NODE_LABEL",
                                            "UNODE_LABL", "TERM_LABEL", "UTERM_LABL", "THNUM",     "MC_GROUP",
                                            "MC_TOPIC",   "SUB_FLOW",   "USUB_FLOW"};
const char* const kSituations[] = {"S1", "", "UADVISOR_ZBNFUZZ", "UADVISOR"};
constexpr size_t kLongestName = 600;
constexpr uint16_t kLongestValue = 32767;

void require(bool holds, const std::string& what) {
  if (!holds) fuzz::Broken("zbnfilters", what);
}

template <size_t N>
std::string trimmed(const char (&column)[N]) {
  std::string text(column, N);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The input's names; a byte chooses one.
class Names {
 public:
  Names(fuzz::InputReader& input, bool forXml) {
    for (int count = input.byte() % 8; count > 0; --count) {
      const std::vector<uint8_t> bytes = input.record();
      std::string name(bytes.begin(), bytes.end());
      name.resize(std::min(strnlen(name.c_str(), name.size()), kLongestName));
      names_.push_back(forXml ? xmlText(name) : name);
    }
  }
  const std::string& pick(fuzz::InputReader& input) const {
    static const std::string none;
    const uint8_t choice = input.byte();
    return names_.empty() ? none : names_[choice % names_.size()];
  }

 private:
  // What an XML attribute can carry of the name: every character that XML
  // cannot hold becomes '?'.
  static std::string xmlText(const std::string& name) {
    std::string text;
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    for (size_t i = 0; i < name.size();) {
      const unsigned char c = bytes[i];
      const size_t length = c < 0x80                ? 1
                            : c >= 0xC2 && c < 0xE0 ? 2
                            : c >= 0xE0 && c < 0xF0 ? 3
                            : c >= 0xF0 && c < 0xF5 ? 4
                                                    : 0;
      bool valid = length != 0 && i + length <= name.size();
      uint32_t code = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
      for (size_t k = 1; valid && k < length; ++k) {
        valid = (bytes[i + k] & 0xC0) == 0x80;
        code = code << 6 | (bytes[i + k] & 0x3F);
      }
      const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = valid && code >= least[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) &&
              code != 0xFFFE && code != 0xFFFF && (code >= 0x20 || code == 9 || code == 10 || code == 13);
      if (valid) text.append(name, i, length);
      else text += '?';
      i += valid ? length : 1;
    }
    return text;
  }

  std::vector<std::string> names_;
};

// A name as an attribute value.
std::string attribute(const std::string& name) {
  std::string text;
  for (char c : name) {
    switch (c) {
      case '&': text += "&amp;"; break;
      case '<': text += "&lt;"; break;
      case '>': text += "&gt;"; break;
      case '"': text += "&quot;"; break;
      case '\t': text += "&#9;"; break;
      case '\n': text += "&#10;"; break;
      case '\r': text += "&#13;"; break;
      default: text += c;
    }
  }
  return text;
}

// The request's terms as the framework hands them: each value followed by a
// NUL, column and value kept for the life of the harness's input.
class Terms {
 public:
  Terms(fuzz::InputReader& input, const Names& names) {
    for (int count = 0; count < 16 && !input.done(); ++count) {
      const size_t column = input.byte() % (std::size(kColumns) + 1);
      if (column < std::size(kColumns)) {
        texts_.push_back(kColumns[column]);
      } else {
        const std::vector<uint8_t> bytes = input.record();
        texts_.emplace_back(bytes.begin(), bytes.end());
      }
      FLT1_FILTERINFO term{};
      term.column = texts_.back().c_str();
      term.compare = static_cast<int8_t>(input.byte());
      const uint8_t flags = input.byte();
      if ((flags & 2) != 0) term.function = input.byte();
      std::string value;
      if ((flags & 4) != 0) {
        value = names.pick(input);
        if ((flags & 8) != 0) value.append(input.byte(), ' ');
      } else {
        const std::vector<uint8_t> bytes = input.record();
        value.assign(bytes.begin(), bytes.end());
      }
      value.resize(std::min<size_t>(value.size(), kLongestValue));
      texts_.push_back(value);
      term.value = texts_.back().data();
      term.valueLength = static_cast<uint16_t>(value.size());
      term.valueType = (flags & 16) != 0 ? 0 : (flags & 1) != 0 ? FLT1_VALUE_INTEGER : FLT1_VALUE_TEXT;
      term.logical = (flags & 32) != 0 ? FLT1_LOGICAL_END_GROUP : FLT1_LOGICAL_AND;
      all_.push_back(term);
    }
  }
  // The terms but those on the given columns.
  std::vector<FLT1_FILTERINFO> without(const std::set<std::string>& columns) const {
    std::vector<FLT1_FILTERINFO> kept;
    for (const FLT1_FILTERINFO& term : all_)
      if (columns.count(term.column) == 0) kept.push_back(term);
    return kept;
  }
  const std::vector<FLT1_FILTERINFO>& all() const { return all_; }

 private:
  std::deque<std::string> texts_;
  std::vector<FLT1_FILTERINFO> all_;
};

// The request: its terms, sample type and the rows handed to it, as bytes.
class Request : public testing::RequestDouble {
 public:
  Request(const char* situation, int sampleType, std::vector<FLT1_FILTERINFO> filter)
      : RequestDouble(situation, 60), sampleType_(sampleType) {
    terms = std::move(filter);
  }
  int _get_sampletype() { return sampleType_; }
  template <class Row>
  int AddData(Row* row, int) {
    rows.emplace_back(reinterpret_cast<const char*>(row), sizeof *row);
    return 0;
  }
  template <class Row>
  Row row(size_t index) const {
    Row out;
    std::memcpy(&out, rows[index].data(), sizeof out);
    return out;
  }

 private:
  int sampleType_;
};

// A narrowing is a value the request named: an equality term on one of its
// columns carries it (blanks after it aside).
void requireNamed(const Request& request, const char* narrowing, std::initializer_list<const char*> columns) {
  if (narrowing == nullptr || narrowing[0] == '\0') return;
  for (const FLT1_FILTERINFO& term : request.terms) {
    if (term.compare != INTF_EQ || term.valueType != FLT1_VALUE_TEXT) continue;
    bool onColumn = false;
    for (const char* column : columns) onColumn = onColumn || std::strcmp(term.column, column) == 0;
    std::string value(term.value, strnlen(term.value, term.valueLength));
    value.erase(value.find_last_not_of(' ') + 1);
    if (onColumn && value == narrowing) return;
  }
  require(false, std::string("a narrowing nobody named: ") + *columns.begin() + " '" + narrowing + "'");
}

template <size_t N>
void requireShown(const char* narrowing, const char (&column)[N], const char* name) {
  if (narrowing == nullptr || narrowing[0] == '\0') return;
  require(trimmed(column) == narrowing,
          std::string("a row narrowed by ") + name + " '" + narrowing + "' shows '" + trimmed(column) + "'");
}

// Every row of the narrowed request is one that the requests without name
// terms give too.
void requireNarrowedOnly(const Request& narrowed, const std::vector<const Request*>& references) {
  std::set<std::string> given;
  for (const Request* reference : references) given.insert(reference->rows.begin(), reference->rows.end());
  for (const std::string& row : narrowed.rows) require(given.count(row) != 0, "narrowing gave a row of its own");
}

// The one subnode's agent; its lock is always granted.
class Agent {
 public:
  explicit Agent(ZBN_Subnode* list) : list_(list) {}
  int getSubnodeLock() { return 0; }
  void releaseSubnodeLock() {}
  ZBN_Subnode* getSubnodeList() const { return list_; }

 private:
  ZBN_Subnode* list_;
};

// The statistics sub-collectors on a fixed clock.
class Accounting : public ZBN_MFlow_Accounting {
 public:
  using ZBN_MFlow_Accounting::ZBN_MFlow_Accounting;

 protected:
  unsigned currentSeconds() const override { return 1000000; }
};
class PubSub : public ZBN_PubSub_Statistics {
 public:
  using ZBN_PubSub_Statistics::ZBN_PubSub_Statistics;

 protected:
  unsigned currentSeconds() const override { return 1000000; }
};

// The broker collector with its accounting, publish/subscribe statistics and
// flow-statistics sub-collectors held here: the forwarders to its slots are
// answered by them, everything else is the collector's own.
class Bench : public testing::DiscoveredCollector {
 public:
  Bench() : DiscoveredCollector(name_) {}
  int getAccountingData(void* row, int kind, accountingDataHandle* cursor, int recordType, int queryType,
                        int onDemand, char* group, char* flow, char* node, char* terminal, int thread,
                        unsigned long handle) {
    return accounting.getAccountingData(row, kind, cursor, recordType, queryType, onDemand, group, flow, node,
                                        terminal, thread, handle);
  }
  void setAccountingHistoryRecording(int on, int seconds) { accounting.setHistoryRecording(on, seconds); }
  int getPubSubStatData(void* row, int kind, pubsubstatDataHandle* cursor, int queryType, int onDemand, char* group,
                        char* mcGroup, char* topic) {
    return pubsub.getPubSubStatData(row, kind, cursor, queryType, onDemand, group, mcGroup, topic);
  }
  void setPubSubStatHistoryRecording(int on, int seconds) { pubsub.setHistoryRecording(on, seconds); }
  int getMsgFlowStats(zbn_zbntstmf_data_t* row, brokerDataHandle* iterators, brokerDataHandle* position, int history,
                      char* userId, char* group) {
    return statistics.getMsgFlowStats(row, iterators, position, history, userId, group);
  }
  int getSubFlowStats(zbn_zbntstsf_data_t* row, brokerDataHandle* iterators, brokerDataHandle* position, int history,
                      char* userId, char* group, char* flow) {
    return statistics.getSubFlowStats(row, iterators, position, history, userId, group, flow);
  }
  int getFlowNodeStats(zbn_zbntstfn_data_t* row, brokerDataHandle* iterators, brokerDataHandle* position,
                       int history, char* userId, char* group, char* flow, char* subFlow) {
    return statistics.getFlowNodeStats(row, iterators, position, history, userId, group, flow, subFlow);
  }

  Accounting accounting{this};
  PubSub pubsub{this};
  testing::PairStatistics statistics{this};

 private:
  static inline char name_[] = "BRK1";
};

// What one input's table works on.
struct Bed {
  fuzz::InputReader& input;
  Bench& bench;
  Agent& agent;
  const char* situation;
  int sampleType;
  bool historical() const { return isHistoricalCollection(situation) != 0; }
};

// ---------------------------------------------------------------- accounting

void publishAccounting(Bed& bed, const Names& names) {
  for (int count = bed.input.byte() % 4 + 1; count > 0; --count) {
    testing::AccountingPublication publication;
    publication.group = attribute(names.pick(bed.input));
    publication.flow = attribute(names.pick(bed.input));
    publication.recordType = (bed.input.byte() & 1) != 0 ? "Archive" : "Snapshot";
    const int threads = bed.input.byte() % 4;
    publication.threads = "<Threads Number=\"" + std::to_string(threads) + "\">";
    for (int t = 0; t < threads; ++t)
      publication.threads += "<ThreadStatistics Number=\"" + std::to_string(bed.input.byte()) +
                             "\" TotalNumberOfInputMessages=\"3\" TotalElapsedTime=\"90\"/>";
    publication.threads += "</Threads>";
    const int nodes = bed.input.byte() % 4;
    publication.nodes = "<Nodes Number=\"" + std::to_string(nodes) + "\">";
    for (int n = 0; n < nodes; ++n) {
      publication.nodes += "<NodeStatistics Label=\"" + attribute(names.pick(bed.input)) +
                           "\" Type=\"ComputeNode\" CountOfInvocations=\"3\">";
      for (int t = bed.input.byte() % 3; t > 0; --t)
        publication.nodes += "<TerminalStatistics Label=\"" + attribute(names.pick(bed.input)) +
                             "\" Type=\"Output\" CountOfInvocations=\"2\"/>";
      publication.nodes += "</NodeStatistics>";
    }
    publication.nodes += "</Nodes>";
    testing::ParsedPublication parsed(publication.body());
    zbn_zbntbrev_data_t event = testing::eventOfType("StatisticsAccounting");
    bed.bench.accounting.processEvent(&event, parsed.document(), parsed.message(), 0);
  }
}

// Two samples of a request's life, from its creation to its end.
template <class Row>
void sampleAccounting(Bed& bed, Request& request, const AccountingTable& table, AccountingRequest& accounting) {
  accounting.read(&request, table);
  if (accounting.history.historical != 0)
    switchHistoryFlagOn<Agent>(&bed.agent, kKeys, accountingFamily<Bench>());
  for (int sample = 0; sample < 2; ++sample)
    sampleAccountingRows<Agent, Bench, Request, Row>(&bed.agent, &request, kKeys, accounting);
  withdrawHistoryRecording<Agent>(&bed.agent, kKeys, accountingFamily<Bench>(), accounting.history);
}

template <class Row>
void accountingTable(Bed& bed, const Terms& terms, const AccountingTable& table) {
  Request request(bed.situation, bed.sampleType, terms.all());
  AccountingRequest accounting;
  sampleAccounting<Row>(bed, request, table, accounting);
  using N = AccountingRequest;
  requireNamed(request, accounting.name(N::kGroup), {"EXEC_GROUP", "UEXEC_GROP"});
  requireNamed(request, accounting.name(N::kFlow), {"MSG_FLOW", "UMSG_FLOW"});
  requireNamed(request, accounting.name(N::kNode), {"NODE_LABEL", "UNODE_LABL"});
  requireNamed(request, accounting.name(N::kTerminal), {"TERM_LABEL", "UTERM_LABL"});
  for (size_t i = 0; i < request.rows.size(); ++i) {
    const Row row = request.row<Row>(i);
    requireShown(accounting.name(N::kGroup), row.uexec_grop, "group");
    requireShown(accounting.name(N::kFlow), row.umsg_flow, "flow");
    if constexpr (requires { row.unode_labl; }) requireShown(accounting.name(N::kNode), row.unode_labl, "node");
    if constexpr (requires { row.uterm_labl; })
      requireShown(accounting.name(N::kTerminal), row.uterm_labl, "terminal");
    if constexpr (requires { row.thnum; })
      require(accounting.threadNumber() == -1 || row.thnum == accounting.threadNumber(),
              "a row of thread " + std::to_string(row.thnum) + " narrowed by thread " +
                  std::to_string(accounting.threadNumber()));
  }
  // Historical samples are delivered once: a second request would find none.
  if (bed.historical()) return;
  // A sample handle that gives no row falls back to the newest samples.
  std::set<std::string> nameColumns = kNameColumns;
  Request unnarrowed(bed.situation, bed.sampleType, terms.without(nameColumns));
  nameColumns.insert("SAMPH");
  Request newest(bed.situation, bed.sampleType, terms.without(nameColumns));
  for (Request* reference : {&unnarrowed, &newest}) {
    AccountingRequest all;
    sampleAccounting<Row>(bed, *reference, table, all);
  }
  requireNarrowedOnly(request, {&unnarrowed, &newest});
}

// ---------------------------------------------------------------- publish/subscribe statistics

void publishPubSub(Bed& bed, const Names& names) {
  static const char* const kTypes[] = {"Statistics", "Multicast/Summary", "Multicast/Groups", "Multicast/Topics"};
  for (int count = bed.input.byte() % 4 + 1; count > 0; --count) {
    const int kind = bed.input.byte() % 4;
    const std::string label = attribute(names.pick(bed.input));
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2026-12-14 10:%02d:00", bed.input.byte() % 60);
    std::string entries;
    for (int e = bed.input.byte() % 4; e > 0; --e) {
      const std::string first = attribute(names.pick(bed.input));
      const std::string address = attribute(names.pick(bed.input));
      entries += kind == 3 ? "<Topic name=\"" + first + "\" msgsSent=\"4\"><Group address=\"" + address + "\"/></Topic>"
                           : "<Group name=\"" + first + "\" address=\"" + address + "\" msgsSent=\"4\"/>";
    }
    const std::string body =
        kind == 0 ? testing::statisticsBody(label, stamp, 5) : testing::multicastBody(label, stamp, entries);
    testing::ParsedPublication parsed(body);
    zbn_zbntbrev_data_t event = testing::eventOfType(kTypes[kind]);
    bed.bench.pubsub.processEvent(&event, parsed.document(), parsed.message(), 0);
  }
}

template <class Row>
void samplePubSub(Bed& bed, Request& request, const PubSubTable& table, PubSubRequest& pubsub) {
  pubsub.read(&request, table);
  if (pubsub.history.historical != 0) switchHistoryFlagOn<Agent>(&bed.agent, kKeys, pubSubFamily<Bench>());
  for (int sample = 0; sample < 2; ++sample)
    samplePubSubRows<Agent, Bench, Request, Row>(&bed.agent, &request, kKeys, pubsub);
  withdrawHistoryRecording<Agent>(&bed.agent, kKeys, pubSubFamily<Bench>(), pubsub.history);
}

template <class Row>
void pubSubTable(Bed& bed, const Terms& terms, const PubSubTable& table) {
  Request request(bed.situation, bed.sampleType, terms.all());
  PubSubRequest pubsub;
  samplePubSub<Row>(bed, request, table, pubsub);
  using N = PubSubRequest;
  requireNamed(request, pubsub.name(N::kExecGroup), {"EXEC_GROUP"});
  requireNamed(request, pubsub.name(N::kGroup), {"MC_GROUP"});
  requireNamed(request, pubsub.name(N::kTopic), {"MC_TOPIC"});
  for (size_t i = 0; i < request.rows.size(); ++i) {
    const Row row = request.row<Row>(i);
    requireShown(pubsub.name(N::kExecGroup), row.exec_group, "group");
    if constexpr (requires { row.mc_group; }) requireShown(pubsub.name(N::kGroup), row.mc_group, "multicast group");
    if constexpr (requires { row.mc_topic; }) requireShown(pubsub.name(N::kTopic), row.mc_topic, "topic");
  }
  if (bed.historical()) return;
  Request unnarrowed(bed.situation, bed.sampleType, terms.without(kNameColumns));
  PubSubRequest all;
  samplePubSub<Row>(bed, unnarrowed, table, all);
  requireNarrowedOnly(request, {&unnarrowed});
}

// ---------------------------------------------------------------- flow statistics and definitions

// One node of the input's snapshot or definitions: type, group, flow, node and
// a fourth name (its sub-flow, or an attribute of the defined node).
struct NodeNames {
  int type;
  std::string group, flow, node, fourth;
};

std::vector<NodeNames> nodeNames(fuzz::InputReader& input, const Names& names) {
  std::vector<NodeNames> nodes(input.byte() % 6 + 1);
  for (NodeNames& n : nodes) {
    n.type = input.byte() % 8;
    n.group = names.pick(input);
    n.flow = names.pick(input);
    n.node = names.pick(input);
    n.fourth = names.pick(input);
  }
  return nodes;
}

void buildSnapshot(testing::Snapshot& snapshot, const std::vector<NodeNames>& nodes, int messages) {
  for (const NodeNames& n : nodes) {
    ZBN_Resource_ID id = testing::rid(n.node);
    if (snapshot.flow(n.group, n.flow)->findNode(&id) != nullptr) continue;
    snapshot.node(n.group, n.flow, n.node, n.type, std::vector<testing::Message>(messages, {100, 10, 4}), n.fourth);
  }
}

// fill(broker, row, iterators, position, history, user id, filters) gives a row.
template <class Holder, class Row, class Fill>
void sampleStatistics(Bed& bed, Request& request, std::initializer_list<FilterColumns> columns, bool wordCounts,
                      DefinitionFilters& filters, Fill fill) {
  const StatisticsRequestKind kind = readStatisticsRequestKind(&request);
  filters.read(&request, columns, wordCounts);
  StatisticsUserId userId;
  userId.read(&request, &kTrace);
  switchStatisticsHistoryOn<Bench>(&bed.agent, kKeys, kind);
  for (int sample = 0; sample < 2; ++sample) {
    const size_t before = request.rows.size();
    sampleStatisticsRows<Agent, Bench, Holder, Request, Row>(
        &bed.agent, &request, kKeys, kind, userId, sortsStatisticsRows(&request, kind), {"vector", "holder"},
        [&](Bench* broker, Row* row, brokerDataHandle* iterators, brokerDataHandle* position) {
          return fill(broker, row, iterators, position, kind.history, userId.id(), filters);
        });
    for (size_t i = before; i < request.rows.size(); ++i)
      require(std::memcmp(request.row<Row>(i).stat_uid, userId.raw(), sizeof(Row::stat_uid)) == 0,
              "a row without the request's user-statistics identifier");
  }
}

template <class Holder, class Row, class Fill>
void statisticsTable(Bed& bed, const Terms& terms, std::initializer_list<FilterColumns> columns, bool wordCounts,
                     Fill fill) {
  Request request(bed.situation, bed.sampleType, terms.all());
  DefinitionFilters filters;
  sampleStatistics<Holder, Row>(bed, request, columns, wordCounts, filters, fill);
  int index = 0;
  for (const FilterColumns& c : columns) requireNamed(request, filters.text(index++), {c.column, c.twin});
  for (size_t i = 0; i < request.rows.size(); ++i) {
    const Row row = request.row<Row>(i);
    requireShown(filters.text(0), row.uexec_grop, "group");
    if constexpr (requires { row.usub_flow; }) requireShown(filters.text(1), row.umsg_flow, "flow");
    if constexpr (requires { row.unode_labl; }) requireShown(filters.text(2), row.usub_flow, "sub-flow");
  }
  Request unnarrowed(bed.situation, bed.sampleType, terms.without(kNameColumns));
  DefinitionFilters none;
  sampleStatistics<Holder, Row>(bed, unnarrowed, columns, wordCounts, none, fill);
  requireNarrowedOnly(request, {&unnarrowed});
}

// The definitions made from the input's nodes: each group, flow, node and
// attribute once, however often the input names it.
void defineNodes(ZBN_Defined_Broker* root, const std::vector<NodeNames>& nodes) {
  if (root->children == nullptr) root->children = new ZBN_Defined_Object_Set;
  std::map<std::string, ZBN_Defined_Object*> made;
  auto child = [&](ZBN_Defined_Object* parent, ZBN_Defined_Object* object, const std::string& key,
                   const std::string& label) {
    auto [at, added] = made.emplace(key, object);
    if (!added) {
      delete object;
      return at->second;
    }
    object->label = testing::ownedText(label.c_str());
    object->uuid = testing::ownedText(("u" + std::to_string(made.size())).c_str());
    if (parent->children == nullptr) parent->children = new ZBN_Defined_Object_Set;
    parent->children->insert(object);
    return object;
  };
  for (const NodeNames& n : nodes) {
    const std::string groupKey = n.group + '\0';
    const std::string flowKey = groupKey + n.flow + '\0';
    const std::string nodeKey = flowKey + n.node + '\0';
    ZBN_Defined_Object* group = child(root, new ZBN_Defined_Egroup, groupKey, n.group);
    ZBN_Defined_Object* flow = child(group, new ZBN_Defined_Mflow, flowKey, n.flow);
    auto* node = static_cast<ZBN_Defined_Node*>(child(flow, new ZBN_Defined_Node, nodeKey, n.node));
    if (node->nodeName == nullptr) node->nodeName = testing::ownedText("ComOrvVXInputNode");
    child(node, new ZBN_Defined_Attribute, nodeKey + n.fourth, n.fourth);
  }
}

// sample(request, filters, historical) takes one sample of the table.
template <class Sample>
void sampleDefinitions(Request& request, std::initializer_list<FilterColumns> columns, DefinitionFilters& filters,
                       Sample sample) {
  filters.read(&request, columns);
  const int historical = isHistoricalCollection(request.SituationName());
  for (int count = 0; count < 2; ++count) sample(request, filters, historical);
}

template <class Row, class Sample>
void definitionTable(Bed& bed, const Terms& terms, std::initializer_list<FilterColumns> columns, Sample sample) {
  Request request(bed.situation, bed.sampleType, terms.all());
  DefinitionFilters filters;
  sampleDefinitions(request, columns, filters, sample);
  int index = 0;
  for (const FilterColumns& c : columns) requireNamed(request, filters.text(index++), {c.column, c.twin});
  for (size_t i = 0; i < request.rows.size(); ++i) {
    const Row row = request.row<Row>(i);
    requireShown(filters.text(0), row.uexec_grop, "group");
    if (columns.size() > 1) requireShown(filters.text(1), row.umsg_flow, "flow");
    if constexpr (requires { row.unode_labl; })
      if (columns.size() > 2) requireShown(filters.text(2), row.unode_labl, "node");
  }
  // A node's attributes are asked for by its names alone.
  if (columns.size() > 2) return;
  Request unnarrowed(bed.situation, bed.sampleType, terms.without(kNameColumns));
  DefinitionFilters none;
  sampleDefinitions(unnarrowed, columns, none, sample);
  requireNarrowedOnly(request, {&unnarrowed});
}

// ---------------------------------------------------------------- the tables

template <class Row, const AccountingTable& Kind>
void accounting(Bed& bed) {
  const Names names(bed.input, true);
  publishAccounting(bed, names);
  accountingTable<Row>(bed, Terms(bed.input, names), Kind);
}

template <class Row, const PubSubTable& Kind>
void pubsub(Bed& bed) {
  const Names names(bed.input, true);
  publishPubSub(bed, names);
  pubSubTable<Row>(bed, Terms(bed.input, names), Kind);
}

// The flow statistics of a snapshot made from the input's nodes, and of an
// earlier one with the same nodes and fewer messages.
template <class Run>
void withSnapshots(Bed& bed, Run run) {
  const Names names(bed.input, false);
  const bool earlier = (bed.input.byte() & 1) != 0;
  const std::vector<NodeNames> nodes = nodeNames(bed.input, names);
  testing::Snapshot current("B"), previous("B");
  buildSnapshot(current, nodes, 2);
  buildSnapshot(previous, nodes, 1);
  bed.bench.statistics.current = current.ready();
  bed.bench.statistics.previous = earlier ? previous.ready() : nullptr;
  bed.bench.statistics.interval = 60;
  run(Terms(bed.input, names));
  bed.bench.statistics.current = bed.bench.statistics.previous = nullptr;
}

void messageFlowStatistics(Bed& bed) {
  withSnapshots(bed, [&](const Terms& terms) {
    statisticsTable<Sample_zbn_zbntstmf_data_t, zbn_zbntstmf_data_t>(
        bed, terms, {kExecGroupFilter}, true,
        [](Bench* broker, zbn_zbntstmf_data_t* row, brokerDataHandle* iterators, brokerDataHandle* position,
           int history, char* userId, DefinitionFilters& f) {
          return broker->getMsgFlowStats(row, iterators, position, history, userId, f.text(0));
        });
  });
}

void subFlowStatistics(Bed& bed) {
  withSnapshots(bed, [&](const Terms& terms) {
    statisticsTable<Sample_zbn_zbntstsf_data_t, zbn_zbntstsf_data_t>(
        bed, terms, {kExecGroupFilter, kMsgFlowFilter}, true,
        [](Bench* broker, zbn_zbntstsf_data_t* row, brokerDataHandle* iterators, brokerDataHandle* position,
           int history, char* userId, DefinitionFilters& f) {
          return broker->getSubFlowStats(row, iterators, position, history, userId, f.text(0), f.text(1));
        });
  });
}

void nodeStatistics(Bed& bed) {
  withSnapshots(bed, [&](const Terms& terms) {
    statisticsTable<Sample_zbn_zbntstfn_data_t, zbn_zbntstfn_data_t>(
        bed, terms, {kExecGroupFilter, kMsgFlowFilter, kSubFlowFilter}, false,
        [](Bench* broker, zbn_zbntstfn_data_t* row, brokerDataHandle* iterators, brokerDataHandle* position,
           int history, char* userId, DefinitionFilters& f) {
          return broker->getFlowNodeStats(row, iterators, position, history, userId, f.text(0), f.text(1),
                                          f.text(2));
        });
  });
}

template <class Run>
void withDefinitions(Bed& bed, Run run) {
  const Names names(bed.input, false);
  bed.input.byte();  // the snapshot flag of the statistics tables, for one layout of the input
  defineNodes(bed.bench.getDefinedBroker(), nodeNames(bed.input, names));
  run(Terms(bed.input, names));
}

// A walk of the definitions: fill(broker, row, cursor, filters) gives a row.
template <class Row, class Fill>
auto definitionWalk(Agent& agent, Fill fill) {
  return [&agent, fill](Request& request, DefinitionFilters& filters, int historical) {
    sampleDefinitionRows<Agent, Bench, Request, Row>(
        &agent, &request, kKeys, sampleRules(historical), DefinitionRefresh::none,
        [&](Bench* broker, Row* row, brokerDataHandle* cursor) { return fill(broker, row, cursor, filters); });
  };
}

void messageFlowDefinitions(Bed& bed) {
  withDefinitions(bed, [&](const Terms& terms) {
    definitionTable<zbn_zbntdfmf_data_t>(
        bed, terms, {kExecGroupFilter},
        definitionWalk<zbn_zbntdfmf_data_t>(
            bed.agent, [](Bench* broker, zbn_zbntdfmf_data_t* row, brokerDataHandle* cursor, DefinitionFilters& f) {
              return broker->getMsgFlowInfo(row, cursor, f.text(0));
            }));
  });
}

void nodeDefinitions(Bed& bed) {
  withDefinitions(bed, [&](const Terms& terms) {
    definitionTable<zbn_zbntdffn_data_t>(
        bed, terms, {kExecGroupFilter, kMsgFlowFilter},
        definitionWalk<zbn_zbntdffn_data_t>(
            bed.agent, [](Bench* broker, zbn_zbntdffn_data_t* row, brokerDataHandle* cursor, DefinitionFilters& f) {
              return broker->getMsgProcNodeInfo(row, cursor, f.text(0), f.text(1));
            }));
  });
}

void nodeAttributes(Bed& bed) {
  withDefinitions(bed, [&](const Terms& terms) {
    definitionTable<zbn_zbntdfna_data_t>(
        bed, terms, {kExecGroupFilter, kMsgFlowFilter, kNodeLabelFilter},
        [&](Request& request, DefinitionFilters& filters, int historical) {
          sampleNodeAttributeRows<Agent, Bench, Request, zbn_zbntdfna_data_t>(&bed.agent, &request, kKeys,
                                                                             historical, filters);
        });
  });
}

using Table = void (*)(Bed&);
const Table kTables[] = {
    accounting<zbn_zbntasmf_data_t, kAccountingFlows>,   accounting<zbn_zbntasth_data_t, kAccountingThreads>,
    accounting<zbn_zbntasnd_data_t, kAccountingNodes>,   accounting<zbn_zbntastr_data_t, kAccountingTerminals>,
    pubsub<zbn_zbntpsst_data_t, kPubSubStatistics>,      pubsub<zbn_zbntpsms_data_t, kPubSubSummary>,
    pubsub<zbn_zbntpsmg_data_t, kPubSubGroups>,          pubsub<zbn_zbntpsmt_data_t, kPubSubTopics>,
    messageFlowStatistics,                               subFlowStatistics,
    nodeStatistics,                                      messageFlowDefinitions,
    nodeDefinitions,                                     nodeAttributes,
};

testing::AgentDouble* services = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  testing::ModelRoot::get().setConfiguration("");
  if (ZBN_XML_ReplyMessage::initXMLParser() != 1) std::abort();
  services = new testing::AgentDouble;
  services->nodeSet = 1;
  services->install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  agf::TraceCapture trace;
  fuzz::InputReader input(data, size);
  const Table table = kTables[input.byte() % std::size(kTables)];
  const uint8_t flags = input.byte();
  Bench bench;
  ZBN_Subnode subnode("BRK1", "AG", &bench);
  Agent agent(&subnode);
  Bed bed{input, bench, agent, kSituations[flags & 3], (flags & 4) != 0 ? 3 : 0};
  table(bed);
  return 0;
}
