// The samples of the four publish/subscribe statistics tables: the request's
// query type and key-column narrowings, and the rows of every broker.
#pragma once

#include "statistics_requests.h"
#include "zbn/broker/pubsub_statistics.h"

namespace zbn {

// Describes one table to PubSubRequest: the kind of row asked of the collector, and whether the
// group and topic columns can narrow it.
struct PubSubTable {
  int rowKind;  // 0 statistics, 1 multicast summary, 2 multicast groups, 3 multicast topics
  bool group;
  bool topic;
};

inline constexpr PubSubTable kPubSubStatistics{0, false, false};
inline constexpr PubSubTable kPubSubSummary{1, false, false};
inline constexpr PubSubTable kPubSubGroups{2, true, false};
inline constexpr PubSubTable kPubSubTopics{3, true, true};

class PubSubRequest {
 public:
  // Positions in names_, used alike to define a name, to match a term and to fetch its text.
  enum Name { kExecGroup, kGroup, kTopic };

  template <class Request>
  void read(Request* request, const PubSubTable& table) {
    table_ = table;
    // Comes first because the override of the query type at the end of read() depends on the
    // request kind.
    history.readKind(request);
    names_.define(kExecGroup, {"EXEC_GROUP", nullptr, 256, 0});
    // Group and topic are defined only for tables that have the column, though fill() passes on
    // all three texts for every table.
    if (table.group) names_.define(kGroup, {"MC_GROUP", nullptr, 256, 0});
    if (table.topic) names_.define(kTopic, {"MC_TOPIC", nullptr, 512, 0});
    IntegerNarrowing queryType;
    FLT1_FILTERINFO* term = nullptr;
    while (request->GetFilterInfo(&term) == 0) {
      // The comparison below needs a column name.
      if (term == nullptr || term->column == nullptr) continue;
      if (std::strcmp(term->column, "QUERYTYPE") == 0) {
        queryType.take(term, plainEquality(term));
      } else if (const int name = names_.nameOf(term); name >= 0) {
        names_.takeText(name, term);
      }
    }
    // Runs after the last term and before any text is used, as later terms can still affect a
    // name.
    names_.finish();
    queryType_ = queryType.result();
    // Historical collection overrides any QUERYTYPE term; other requests keep theirs.
    if (history.historical != 0) queryType_ = 2;
  }

  // Only historical collection reads the history.
  int effectiveQueryType() const { return history.historical == 0 && queryType_ == 2 ? 0 : queryType_; }

  template <class Broker, class Row, class Add>
  void fill(Broker* broker, Row* row, Add add) {
    // A new cursor for each broker, so one broker's walk never continues from another's position.
    pubsubstatDataHandle cursor{};
    while (broker->getPubSubStatData(row, table_.rowKind, &cursor, effectiveQueryType(), history.onDemand,
                                     names_.text(kExecGroup), names_.text(kGroup), names_.text(kTopic)) != 0)
      add(row);
  }

  // The value as requested, not the one used for reading: a non-historical request with QUERYTYPE
  // 2 shows 2 in its rows while the collector is asked with 0.
  int queryType() const { return queryType_; }
  const char* name(Name which) { return names_.text(which); }

  HistoryRequest history;

 private:
  PubSubTable table_{};
  NameNarrowings names_;
  int32_t queryType_ = 0;
};

template <class Broker>
HistoryFamily<Broker> pubSubFamily() {
  // The members are matched by position: the collection lock and its release, the access lock and
  // its release, then the two history setters.
  return {&Broker::getPubSubStatDataCollectionLock, &Broker::releasePubSubStatDataCollectionLock,
          &Broker::getPubSubStatDataAccessLock,     &Broker::releasePubSubStatDataAccessLock,
          &Broker::setPubSubStatHistoryFlag,        &Broker::setPubSubStatHistoryRecording};
}

// One sample of a publish/subscribe statistics table: QUERYTYPE shows the
// request's query type.
template <class Agent, class Broker, class Request, class Row>
void samplePubSubRows(Agent* agent, Request* request, const ProbeKeys& keys, PubSubRequest& pubsub) {
  // One row serves every broker, so the query type is set once, before the walk. The request must
  // already have been read.
  Row row{};
  row.querytype = pubsub.queryType();
  sampleStatisticsRows<Agent, Broker>(agent, request, keys, pubSubFamily<Broker>(), pubsub.history, row.originnode,
                                      [&](Broker* broker) {
                                        pubsub.fill(broker, &row, [&](Row* filled) { request->AddData(filled, 1); });
                                      });
}

}  // namespace zbn
