// The frame every table collector shares: the request kind, the walk over the
// agent's subnodes under the shared subnode lock, the selection of the broker
// collectors, the family lock of one broker and the history-switch walks.
// Templates over the agent, broker and request types, so that the walk can be
// run against doubles; the collectors use ZBNAgent and ZBN_Broker_Collector.
#pragma once

#include <cstdio>
#include <cstring>

#include "zbn/runtime/periodic_collector.h"
#include "zbn/runtime/log_if_logger.h"
#include "zbn/broker/subnode.h"

namespace zbn {

inline constexpr char kBrokerNodeType[] = "ZBNB";
inline constexpr int kLockRefusedMessage = 61;
inline constexpr int kNoBrokerCollectorMessage = 62;

// 1 for a historical collection: the first nine characters are "UADVISOR_".
inline int isHistoricalCollection(const char* situationName) {
  return situationName != nullptr && std::strncmp(situationName, "UADVISOR_", 9) == 0 ? 1 : 0;
}

// The probe keys of one collector's source: key(n) is "<source>.00n".
class ProbeKeys {
 public:
  explicit ProbeKeys(const char* source) {
    for (int n = 0; n < kCount; ++n) std::snprintf(keys_[n], sizeof keys_[n], "%.8s.%03d", source, n);
  }
  const char* key(int n) const { return n >= 0 && n < kCount ? keys_[n] : ""; }

 private:
  static constexpr int kCount = 10;
  char keys_[kCount][16];
};

// The message keys of one subnode walk.
struct WalkKeys {
  const char* nodeType;     // a collector of another node type
  const char* noCollector;  // a subnode without collector
  const char* subnodeLock;  // the subnode lock refused
};

// The frame's numbering of TakeSample's messages (.002, .003, .004).
inline WalkKeys sampleKeys(const ProbeKeys& keys) { return {keys.key(2), keys.key(3), keys.key(4)}; }

struct WalkRules {
  bool allSubnodes;         // historical collection: every subnode, else the request's subnode list
  bool logForeignNodeType;  // log a collector of another node type
  bool quiet;               // no messages (the refresh pass of a two-pass sample)
};

inline WalkRules sampleRules(int historical) { return {historical != 0, historical == 0, false}; }

// Holds the agent's subnode lock shared for its life; a refusal is logged.
template <class Agent>
class SubnodeLockHold {
 public:
  SubnodeLockHold(Agent* agent, const char* refusedKey) : agent_(agent) {
    if (agent_ == nullptr) return;
    result_ = agent_->getSubnodeLock();
    if (result_ != 0) logAgentMessage(refusedKey, 0, 0, kLockRefusedMessage, "si", "Subnode", result_);
  }
  ~SubnodeLockHold() {
    if (held()) agent_->releaseSubnodeLock();
  }
  SubnodeLockHold(const SubnodeLockHold&) = delete;
  SubnodeLockHold& operator=(const SubnodeLockHold&) = delete;
  bool held() const { return agent_ != nullptr && result_ == 0; }
  ZBN_Subnode* subnodes() const { return held() ? agent_->getSubnodeList() : nullptr; }

 private:
  Agent* agent_;
  int result_ = -1;
};

// Holds one shared family lock of a broker collector until released or destroyed.
template <class Broker>
class FamilyLockHold {
 public:
  using Get = int (Broker::*)();
  using Release = void (Broker::*)();
  FamilyLockHold(Broker* broker, Get get, Release release)
      : broker_(broker), release_(release), result_((broker->*get)()) {}
  ~FamilyLockHold() { release(); }
  FamilyLockHold(const FamilyLockHold&) = delete;
  FamilyLockHold& operator=(const FamilyLockHold&) = delete;
  int result() const { return result_; }
  void release() {
    if (result_ != 0) return;
    (broker_->*release_)();
    result_ = -1;
  }

 private:
  Broker* broker_;
  Release release_;
  int result_;
};

// Calls visit(broker) for every selected subnode whose collector is a broker
// collector; originnode (when given) receives the subnode's 128-byte
// ORIGINNODE before the collector is looked at. The caller holds the subnode lock.
template <class Broker, class Request, class Visit>
void forEachBroker(ZBN_Subnode* subnodes, Request* request, const WalkRules& rules, const WalkKeys& keys,
                   char* originnode, Visit visit) {
  for (ZBN_Subnode* subnode = subnodes; subnode != nullptr; subnode = subnode->getNextSubnode()) {
    if (!rules.allSubnodes && request->OnSubnodeList(subnode->getNodeChars()) == 0) continue;
    if (originnode != nullptr) std::memcpy(originnode, subnode->getOriginnode(), ZBN_Subnode::kPaddedLength);
    ZBN_Collector* collector = subnode->getCollector();
    if (collector == nullptr) {
      if (!rules.quiet)
        logAgentMessage(keys.noCollector, 0, 0, kNoBrokerCollectorMessage, "ss", "n/a", kBrokerNodeType);
      continue;
    }
    if (std::strcmp(collector->getNodeType(), kBrokerNodeType) != 0) {
      if (!rules.quiet && rules.logForeignNodeType)
        logAgentMessage(keys.nodeType, 0, 0, kNoBrokerCollectorMessage, "ss", collector->getNodeType(),
                        kBrokerNodeType);
      continue;
    }
    visit(static_cast<Broker*>(collector));
  }
}

// Runs fill() while the broker's shared data lock is held; a refusal is
// logged with the key and the lock's result.
template <class Broker, class Fill>
void withDataAccessLock(Broker* broker, const char* refusedKey, Fill fill) {
  FamilyLockHold<Broker> hold(broker, &Broker::getDataAccessLock, &Broker::releaseDataAccessLock);
  if (hold.result() != 0) {
    logAgentMessage(refusedKey, 0, 0, kLockRefusedMessage, "si", "BrokerData", hold.result());
    return;
  }
  fill();
}

// Stands for the request where every subnode is selected.
struct EverySubnode {
  int OnSubnodeList(char*) { return 1; }
};

// The history switch of TakeSampleConstructor and TakeSampleDestructor:
// every subnode's broker collector, whatever the request selects; a subnode
// without collector is logged, a collector of another node type passed over.
template <class Broker, class Agent, class Visit>
void forEveryBrokerCollector(Agent* agent, const char* noCollectorKey, const char* subnodeLockKey, Visit visit) {
  SubnodeLockHold<Agent> subnodes(agent, subnodeLockKey);
  if (!subnodes.held()) return;
  const WalkRules rules{true, false, false};
  const WalkKeys keys{"", noCollectorKey, subnodeLockKey};
  EverySubnode every;
  forEachBroker<Broker>(subnodes.subnodes(), &every, rules, keys, nullptr, visit);
}

}  // namespace zbn
