// What the accounting and publish/subscribe statistics collectors share: the
// integer and name narrowings read from a request's terms, the request kind
// with its history interval, and the walks that switch a broker's history
// flag on, register history recording at the first sample and withdraw it
// from exactly the brokers it was registered with. Templates over the agent,
// broker and request types, so that tests run them against doubles.
#pragma once

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "agf/agf.h"
#include "agf/qnagf.h"
#include "collector_frame.h"

namespace zbn {

// The 32-bit integer of a term, present only when the term carries one of 4 bytes.
inline bool integerTermValue(const FLT1_FILTERINFO* term, int32_t* value) {
  if (term->valueType != FLT1_VALUE_INTEGER || term->value == nullptr || term->valueLength != 4) return false;
  std::memcpy(value, term->value, sizeof *value);
  return true;
}

inline bool plainEquality(const FLT1_FILTERINFO* term) { return term->compare == INTF_EQ && term->function == 0; }

// A narrowing by one integer column: counted, dropped (0) when it was met
// more than once or could not be used.
struct IntegerNarrowing {
  int32_t value = 0;
  int count = 0;
  bool unusable = false;

  void take(const FLT1_FILTERINFO* term, bool operatorFits) {
    ++count;
    int32_t read = 0;
    if (operatorFits && integerTermValue(term, &read)) value = read;
    else unusable = true;
  }
  int32_t result() const { return unusable || count > 1 ? 0 : value; }
};

// The columns of one name narrowing: the column, its UTF-8 twin (or null),
// the longest value the filter holds, and the width of a plain column that
// may show the name cut (0: none); a value that fills that width does not narrow.
struct NameColumns {
  const char* column;
  const char* twin;
  int capacity;
  int cutWidth;
};

// The name narrowings of one table, read together: every name counts its
// column's and its twin's terms; a term that is not a plain equality, or a
// name met twice, drops every narrowing. A value that does not fit drops its
// own narrowing alone: the framework's row filter still decides.
class NameNarrowings {
 public:
  static constexpr int kMaxNames = 5;
  static constexpr int kLongest = 512;

  void define(int index, const NameColumns& columns) {
    if (index >= 0 && index < kMaxNames) columns_[index] = columns;
  }
  // The name a term's column belongs to, or -1.
  int nameOf(const FLT1_FILTERINFO* term) const {
    if (term == nullptr || term->column == nullptr) return -1;
    for (int i = 0; i < kMaxNames; ++i) {
      const NameColumns& c = columns_[i];
      if (c.column == nullptr) continue;
      if (std::strcmp(term->column, c.column) == 0 || (c.twin != nullptr && std::strcmp(term->column, c.twin) == 0))
        return i;
    }
    return -1;
  }
  // Counts the term for its name; copies a usable text value.
  void takeText(int index, const FLT1_FILTERINFO* term) {
    ++counts_[index];
    if (!plainEquality(term)) {
      unusable_ = true;
      return;
    }
    const NameColumns& c = columns_[index];
    const int length = term->valueType == FLT1_VALUE_TEXT && term->value != nullptr ? unpaddedLength(term) : -1;
    const bool plainColumn = std::strcmp(term->column, c.column) == 0;
    if (length < 0 || length > c.capacity || (plainColumn && c.cutWidth > 0 && length >= c.cutWidth)) {
      dropped_[index] = true;
      return;
    }
    dropped_[index] = false;
    AGF_CopyUnpad(texts_[index], term->value, length);
  }
  // Counts a term without a text value (an integer name such as a thread
  // number); unusable marks every narrowing.
  void count(int index, bool usable) {
    ++counts_[index];
    if (!usable) unusable_ = true;
  }
  // After the last term: true when the names narrow at all.
  bool finish() {
    bool keep = !unusable_;
    for (int i = 0; i < kMaxNames; ++i)
      if (counts_[i] > 1) keep = false;
    for (int i = 0; i < kMaxNames; ++i)
      if (!keep || dropped_[i]) texts_[i][0] = '\0';
    return keep;
  }
  char* text(int index) { return texts_[index]; }
  bool dropped(int index) const { return dropped_[index]; }

 private:
  static int unpaddedLength(const FLT1_FILTERINFO* term) {
    int length = static_cast<int>(strnlen(term->value, term->valueLength));
    while (length > 0 && term->value[length - 1] == ' ') --length;
    return length;
  }

  NameColumns columns_[kMaxNames] = {};
  int counts_[kMaxNames] = {};
  bool dropped_[kMaxNames] = {};
  bool unusable_ = false;
  char texts_[kMaxNames][kLongest + 1] = {};
};

// The request kind and the history registration of one statistics request.
// The brokers it registered with are remembered by their subnode's origin
// node, so that it withdraws from those alone.
struct HistoryRequest {
  int onDemand = 0;
  int historical = 0;
  int recordingStarted = 0;
  int historyInterval = 0;
  std::set<std::string> registered;

  template <class Request>
  void readKind(Request* request) {
    const char* situation = request->SituationName();
    historical = isHistoricalCollection(situation);
    if (historical != 0) historyInterval = static_cast<int>(request->Interval());
    else if (situation != nullptr && situation[0] == '\0') onDemand = 1;
  }
};

// The locks and history calls of one statistics family of a broker collector.
template <class Broker>
struct HistoryFamily {
  int (Broker::*collectionLock)();
  void (Broker::*releaseCollectionLock)();
  int (Broker::*accessLock)();
  void (Broker::*releaseAccessLock)();
  void (Broker::*setHistoryFlag)(int);
  void (Broker::*setHistoryRecording)(int, int);
};

inline std::string originKey(const char* originnode) { return std::string(originnode, ZBN_Subnode::kPaddedLength); }

// A historical request's creation: the history flag of every broker is set
// under the family's exclusive lock (set also when the lock is refused).
template <class Agent, class Broker>
void switchHistoryFlagOn(Agent* agent, const ProbeKeys& keys, const HistoryFamily<Broker>& family) {
  forEveryBrokerCollector<Broker>(agent, keys.key(5), keys.key(6), [&](Broker* broker) {
    const int result = (broker->*family.collectionLock)();
    (broker->*family.setHistoryFlag)(1);
    if (result == 0) (broker->*family.releaseCollectionLock)();
  });
}

// A historical request's end: recording is withdrawn from the brokers it was
// registered with, found again by their subnode. Only the subnode lock is held.
template <class Agent, class Broker>
void withdrawHistoryRecording(Agent* agent, const ProbeKeys& keys, const HistoryFamily<Broker>& family,
                              HistoryRequest& history) {
  if (history.historical == 0) return;
  SubnodeLockHold<Agent> subnodes(agent, keys.key(8));
  if (!subnodes.held()) return;
  const WalkRules rules{true, false, false};
  const WalkKeys walkKeys{"", keys.key(7), keys.key(8)};
  EverySubnode every;
  char origin[ZBN_Subnode::kPaddedLength] = {};
  forEachBroker<Broker>(subnodes.subnodes(), &every, rules, walkKeys, origin, [&](Broker* broker) {
    if (history.registered.erase(originKey(origin)) != 0) (broker->*family.setHistoryRecording)(0, history.historyInterval);
  });
}

// One sample of a statistics table: the subnode walk; per broker the history
// registration of a historical request's first sample (only the subnode lock
// held), then rows(broker) under the family's shared lock. The row's
// ORIGINNODE is written per subnode; the caller sets the request's columns.
template <class Agent, class Broker, class Request, class Rows>
void sampleStatisticsRows(Agent* agent, Request* request, const ProbeKeys& keys, const HistoryFamily<Broker>& family,
                          HistoryRequest& history, char* originnode, Rows rows) {
  SubnodeLockHold<Agent> subnodes(agent, keys.key(4));
  if (!subnodes.held()) return;
  forEachBroker<Broker>(subnodes.subnodes(), request, sampleRules(history.historical), sampleKeys(keys), originnode,
                        [&](Broker* broker) {
                          if (history.historical != 0 && history.recordingStarted == 0) {
                            (broker->*family.setHistoryRecording)(1, history.historyInterval);
                            history.registered.insert(originKey(originnode));
                          }
                          FamilyLockHold<Broker> hold(broker, family.accessLock, family.releaseAccessLock);
                          if (hold.result() != 0) {
                            logAgentMessage(keys.key(1), 0, 0, kLockRefusedMessage, "si", "BrokerData",
                                            hold.result());
                            return;
                          }
                          rows(broker);
                        });
  if (history.historical != 0) history.recordingStarted = 1;
}

}  // namespace zbn
