// The samples of the four accounting tables: the request's record type,
// query type, sample handle and identity narrowings, the effective query
// type, and the sample-handle fall-back that gives a broker's newest samples
// when the handle finds nothing there.
#pragma once

#include "statistics_requests.h"
#include "zbn/broker/flow_accounting.h"

namespace zbn {

// Row kinds of the accounting filler, and what each table narrows by.
struct AccountingTable {
  int rowKind;  // 0 flows, 1 threads, 2 nodes, 3 terminals
  bool thread;
  bool node;
  bool terminal;
};

inline constexpr AccountingTable kAccountingFlows{0, false, false, false};
inline constexpr AccountingTable kAccountingThreads{1, true, false, false};
inline constexpr AccountingTable kAccountingNodes{2, false, true, false};
inline constexpr AccountingTable kAccountingTerminals{3, false, true, true};

// The width of the accounting tables' plain name columns.
inline constexpr int kAccountingNameColumn = 32;

class AccountingRequest {
 public:
  enum Name { kGroup, kFlow, kNode, kTerminal, kThread };

  template <class Request>
  void read(Request* request, const AccountingTable& table) {
    table_ = table;
    history.readKind(request);
    names_.define(kGroup, {"EXEC_GROUP", "UEXEC_GROP", 256, kAccountingNameColumn});
    names_.define(kFlow, {"MSG_FLOW", "UMSG_FLOW", 256, kAccountingNameColumn});
    if (table.node) names_.define(kNode, {"NODE_LABEL", "UNODE_LABL", 256, kAccountingNameColumn});
    if (table.terminal) names_.define(kTerminal, {"TERM_LABEL", "UTERM_LABL", 256, kAccountingNameColumn});
    if (table.thread) names_.define(kThread, {"THNUM", nullptr, 0, 0});
    IntegerNarrowing recordType, queryType, sampleHandle;
    int32_t thread = -1;
    bool threadDropped = false;
    FLT1_FILTERINFO* term = nullptr;
    while (request->GetFilterInfo(&term) == 0) {
      if (term == nullptr || term->column == nullptr) continue;
      if (std::strcmp(term->column, "RTYPE") == 0) {
        recordType.take(term, plainEquality(term));
      } else if (std::strcmp(term->column, "QTYPE") == 0) {
        queryType.take(term, plainEquality(term));
      } else if (std::strcmp(term->column, "SAMPH") == 0) {
        sampleHandle.take(term, term->compare == INTF_EQ || term->compare == 3);
      } else if (const int name = names_.nameOf(term); name == kThread) {
        names_.count(kThread, plainEquality(term));
        int32_t value = 0;
        threadDropped = !integerTermValue(term, &value);
        if (!threadDropped) thread = value;
      } else if (name >= 0) {
        names_.takeText(name, term);
      }
    }
    const bool narrowByNames = names_.finish();
    recordType_ = recordType.result();
    queryType_ = queryType.result();
    sampleHandle_ = static_cast<uint32_t>(sampleHandle.result());
    threadNumber_ = narrowByNames && !threadDropped ? thread : -1;
    if (history.historical != 0) queryType_ = 2;
  }

  // The query type the filler is asked with: a handle asks for every sample
  // (1), and only historical collection reads the history (2).
  int effectiveQueryType() const {
    if (history.historical != 0) return queryType_;
    if (sampleHandle_ != 0) return 1;
    return queryType_ == 2 ? 0 : queryType_;
  }

  // Rows of one broker under its shared accounting lock; add(row) per row.
  // A handle that gives no row falls back, for good, to the newest samples.
  template <class Broker, class Row, class Add>
  void fill(Broker* broker, Row* row, Add add) {
    accountingDataHandle cursor{};
    int queryType = effectiveQueryType();
    int rows = 0;
    for (;;) {
      while (broker->getAccountingData(row, table_.rowKind, &cursor, recordType_, queryType, history.onDemand,
                                       names_.text(kGroup), names_.text(kFlow), names_.text(kNode),
                                       names_.text(kTerminal), threadNumber_, sampleHandle_) != 0) {
        add(row);
        ++rows;
      }
      if (sampleHandle_ == 0 || rows != 0 || history.historical != 0) return;
      sampleHandle_ = 0;
      queryType = 0;
    }
  }

  int queryType() const { return queryType_; }
  int recordType() const { return recordType_; }
  uint32_t sampleHandle() const { return sampleHandle_; }
  int threadNumber() const { return threadNumber_; }
  const char* name(Name which) { return names_.text(which); }

  HistoryRequest history;

 private:
  AccountingTable table_{};
  NameNarrowings names_;
  int32_t recordType_ = 0;
  int32_t queryType_ = 0;
  uint32_t sampleHandle_ = 0;
  int32_t threadNumber_ = -1;
};

template <class Broker>
HistoryFamily<Broker> accountingFamily() {
  return {&Broker::getAccountingDataCollectionLock, &Broker::releaseAccountingDataCollectionLock,
          &Broker::getAccountingDataAccessLock,     &Broker::releaseAccountingDataAccessLock,
          &Broker::setAccountingHistoryFlag,        &Broker::setAccountingHistoryRecording};
}

// One sample of an accounting table: QTYPE shows the request's query type.
template <class Agent, class Broker, class Request, class Row>
void sampleAccountingRows(Agent* agent, Request* request, const ProbeKeys& keys, AccountingRequest& accounting) {
  Row row{};
  row.qtype = accounting.queryType();
  sampleStatisticsRows<Agent, Broker>(agent, request, keys, accountingFamily<Broker>(), accounting.history,
                                      row.originnode, [&](Broker* broker) {
                                        accounting.fill(broker, &row, [&](Row* filled) { request->AddData(filled, 1); });
                                      });
}

}  // namespace zbn
