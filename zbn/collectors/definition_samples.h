// The samples of the broker and definition tables: the broker row and the
// walks over execution groups, message flows, flow nodes and one node's
// attributes, with the equality filters that narrow them. Templates over the
// agent, broker and request types, run by the collectors with ZBNAgent and
// ZBN_Broker_Collector and by the tests with doubles.
#pragma once

#include <cstring>
#include <initializer_list>

#include "agf/agf.h"
#include "agf/qnagf.h"
#include "collector_frame.h"
#include "zbn/broker/broker_data_handle.h"

namespace zbn {

// The two columns of one filter: a column and its UTF-8 twin.
struct FilterColumns {
  const char* column;
  const char* twin;
};

// The equality filters of a definition collector, read once from the
// request's terms. A filter counts its column's terms and its twin's
// together; a term that is not a plain equality, or a second term on one
// filter, empties every filter. A value longer than the filter text drops
// that filter alone: the framework's row filter still decides.
class DefinitionFilters {
 public:
  static constexpr int kMaxFilters = 3;
  static constexpr int kTextLength = 256;

  // wordCounts false: a term's 32-bit function word is not looked at.
  template <class Request>
  void read(Request* request, std::initializer_list<FilterColumns> columns, bool wordCounts = true) {
    int counts[kMaxFilters] = {};
    bool tooLong[kMaxFilters] = {};
    bool usable = true;
    FLT1_FILTERINFO* term = nullptr;
    while (request->GetFilterInfo(&term) == 0) {
      const int index = filterOf(term, columns);
      if (index < 0) continue;
      ++counts[index];
      if (term->compare != INTF_EQ || (wordCounts && term->function != 0)) {
        usable = false;
        continue;
      }
      if (term->valueType != FLT1_VALUE_TEXT || term->value == nullptr || unpaddedLength(term) > kTextLength) {
        tooLong[index] = true;
        continue;
      }
      tooLong[index] = false;
      AGF_CopyUnpad(texts_[index], term->value, term->valueLength);
    }
    for (int i = 0; i < kMaxFilters; ++i) {
      if (!usable || counts[i] > 1) {
        clear();
        return;
      }
      if (tooLong[i]) texts_[i][0] = '\0';
    }
  }

  char* text(int index) { return texts_[index]; }
  bool empty(int index) const { return texts_[index][0] == '\0'; }

 private:
  template <class Term>
  static int filterOf(const Term* term, std::initializer_list<FilterColumns> columns) {
    if (term == nullptr || term->column == nullptr) return -1;
    int index = 0;
    for (const FilterColumns& filter : columns) {
      if (index >= kMaxFilters) break;
      if (std::strcmp(term->column, filter.column) == 0 || std::strcmp(term->column, filter.twin) == 0) return index;
      ++index;
    }
    return -1;
  }
  template <class Term>
  static int unpaddedLength(const Term* term) {
    int length = static_cast<int>(strnlen(term->value, term->valueLength));
    while (length > 0 && term->value[length - 1] == ' ') --length;
    return length;
  }
  void clear() {
    for (auto& text : texts_) text[0] = '\0';
  }

  char texts_[kMaxFilters][kTextLength + 1] = {};
};

inline constexpr FilterColumns kExecGroupFilter{"EXEC_GROUP", "UEXEC_GROP"};
inline constexpr FilterColumns kMsgFlowFilter{"MSG_FLOW", "UMSG_FLOW"};
inline constexpr FilterColumns kNodeLabelFilter{"NODE_LABEL", "UNODE_LABL"};
inline constexpr FilterColumns kSubFlowFilter{"SUB_FLOW", "USUB_FLOW"};

// The message of a node-attribute request that cannot be served.
inline constexpr int kNodeAttributesUnservedMessage = 143;
inline constexpr int kNodeAttributesUnit = 9519;

// Which refresh a sample makes before it reads, in two passes: every
// selected broker is asked first, then each is waited for before its rows.
enum class DefinitionRefresh { none, definedBroker, definitions, retainedPublications };

template <class Broker>
void requestRefresh(Broker* broker, DefinitionRefresh refresh) {
  if (refresh == DefinitionRefresh::definedBroker) broker->refreshDefinedBrokerData();
  if (refresh == DefinitionRefresh::definitions) broker->refreshDefinitionData();
  if (refresh == DefinitionRefresh::retainedPublications) broker->refreshRetainedPubData();
}

template <class Broker>
void waitForRefresh(Broker* broker, DefinitionRefresh refresh) {
  if (refresh == DefinitionRefresh::definedBroker) broker->waitRefreshDefinedBrokerData();
  if (refresh == DefinitionRefresh::definitions) broker->waitRefreshDefinitionData();
  if (refresh == DefinitionRefresh::retainedPublications) broker->waitRefreshRetainedPubData();
}

// One sample of a definition table: the subnode walk, the refresh passes and,
// per broker under its shared data lock, the filler called until it reports
// the end, each row handed to AddData. fill(broker, row, cursor) gives 1 per row.
template <class Agent, class Broker, class Request, class Row, class Fill>
void sampleDefinitionRows(Agent* agent, Request* request, const ProbeKeys& keys, const WalkRules& rules,
                          DefinitionRefresh refresh, Fill fill) {
  SubnodeLockHold<Agent> subnodes(agent, keys.key(4));
  if (!subnodes.held()) return;
  const WalkKeys walkKeys = sampleKeys(keys);
  if (refresh != DefinitionRefresh::none) {
    WalkRules quiet = rules;
    quiet.quiet = true;
    forEachBroker<Broker>(subnodes.subnodes(), request, quiet, walkKeys, nullptr,
                          [&](Broker* broker) { requestRefresh(broker, refresh); });
  }
  Row row{};
  forEachBroker<Broker>(subnodes.subnodes(), request, rules, walkKeys, row.originnode, [&](Broker* broker) {
    waitForRefresh(broker, refresh);
    withDataAccessLock(broker, keys.key(1), [&] {
      brokerDataHandle cursor;
      while (fill(broker, &row, &cursor) != 0) request->AddData(&row, 1);
    });
  });
}

// One sample of the broker table: one row per broker, handed to AddData
// after the broker's data lock is released.
template <class Agent, class Broker, class Request, class Row>
void sampleBrokerRows(Agent* agent, Request* request, const ProbeKeys& keys, const WalkRules& rules) {
  SubnodeLockHold<Agent> subnodes(agent, keys.key(4));
  if (!subnodes.held()) return;
  const WalkKeys walkKeys = sampleKeys(keys);
  WalkRules quiet = rules;
  quiet.quiet = true;
  forEachBroker<Broker>(subnodes.subnodes(), request, quiet, walkKeys, nullptr,
                        [](Broker* broker) { broker->refreshDefinedBrokerData(); });
  Row row{};
  forEachBroker<Broker>(subnodes.subnodes(), request, rules, walkKeys, row.originnode, [&](Broker* broker) {
    broker->waitRefreshDefinedBrokerData();
    bool filled = false;
    withDataAccessLock(broker, keys.key(1), [&] {
      broker->getBrokerInfo(&row);
      filled = true;
    });
    if (filled) request->AddData(&row, 1);
  });
}

// A node-attribute request needs its three filters and is never a
// historical collection; one that cannot be served is reported at every
// sample, before any lock is taken.
template <class Agent, class Broker, class Request, class Row>
void sampleNodeAttributeRows(Agent* agent, Request* request, const ProbeKeys& keys, int historical,
                             DefinitionFilters& filters) {
  if (historical != 0 || filters.empty(0) || filters.empty(1) || filters.empty(2)) {
    logAgentMessage(keys.key(0), 1, 1, kNodeAttributesUnservedMessage, "si", "ZBNTDFNA", kNodeAttributesUnit);
    return;
  }
  sampleDefinitionRows<Agent, Broker, Request, Row>(
      agent, request, keys, sampleRules(0), DefinitionRefresh::none, [&](Broker* broker, Row* row, brokerDataHandle* cursor) {
        return broker->getNodeAttributeInfo(row, cursor, filters.text(0), filters.text(1), filters.text(2));
      });
}

}  // namespace zbn
