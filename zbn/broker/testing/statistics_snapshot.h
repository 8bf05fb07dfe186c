// Test support for the flow-statistics rows: snapshots built in memory
// (groups, flows and nodes with counted messages) and the sub-collector with
// the snapshot pair the test chooses.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "zbn/broker/flow_statistics.h"
#include "zbn/model/zbncexgr.h"
#include "zbn/model/zbncflow.h"
#include "zbn/model/zbncnode.h"

namespace zbn::testing {

// The identity of an object named name: its label, and name + "-uuid".
inline ZBN_Resource_ID rid(const std::string& name) {
  ZBN_String uuid((name + "-uuid").c_str());
  ZBN_String label(name.c_str());
  return ZBN_Resource_ID(&uuid, &label);
}

inline _TimeStamp ms(int milliseconds) {
  return {static_cast<uint32_t>(milliseconds / 1000), static_cast<uint32_t>(milliseconds % 1000)};
}

// One message: size in bytes, elapsed and queued milliseconds.
using Message = std::array<int, 3>;

// A snapshot built in memory: groups, flows and nodes with counted messages.
class Snapshot {
 public:
  explicit Snapshot(const std::string& name) {
    ZBN_Resource_ID id = rid(name);
    broker = std::make_unique<ZBN_Broker>(&id);
  }
  ZBN_Execution_Group* group(const std::string& label) {
    ZBN_Resource_ID id = rid(label);
    if (auto* found = broker->findExecutionGroup(&id)) return found;
    return broker->insertExecutionGroup(&id);
  }
  ZBN_Message_Flow* flow(const std::string& groupLabel, const std::string& label) {
    ZBN_Execution_Group* g = group(groupLabel);
    ZBN_Resource_ID id = rid(label);
    if (auto* found = g->findMessageFlow(&id)) return static_cast<ZBN_Message_Flow*>(found);
    return g->insertMessageFlow(&id);
  }
  void node(const std::string& groupLabel, const std::string& flowLabel, const std::string& label, int type,
            std::vector<Message> messages, const std::string& subFlow = "") {
    ZBN_Resource_ID id = rid(label);
    ZBN_Node* n = flow(groupLabel, flowLabel)->insertNode(&id);
    n->setNodeType(static_cast<ZBN_NodeType>(type));
    ZBN_String name(subFlow.c_str());
    n->setSubFlowName(&name);
    ZBN_STIR record(0);
    for (const Message& m : messages) record.updateStatistics(ms(m[2]), ms(m[1]), m[0]);
    n->insertStatistics(&record);
  }
  // The snapshot as a full cycle leaves it: statistics set up, sub-flows built.
  ZBN_Broker* ready() {
    broker->initStatistics();
    ZBN_VXSI_Resource_Set_Iterator groups(*broker->getExecutionGroups());
    while (auto* g = static_cast<ZBN_Execution_Group*>(groups.getNext())) {
      ZBN_VXSI_Resource_Set_Iterator flows(*g->getMessageFlows());
      while (auto* f = static_cast<ZBN_Message_Flow*>(flows.getNext())) f->buildSubFlowCollection();
    }
    return broker.get();
  }
  std::unique_ptr<ZBN_Broker> broker;
};

// The sub-collector with the snapshot pair chosen by the test.
class PairStatistics : public ZBN_MFlow_Statistics {
 public:
  using ZBN_MFlow_Statistics::ZBN_MFlow_Statistics;
  ZBN_Broker* current = nullptr;
  ZBN_Broker* previous = nullptr;
  ZBN_Broker* resetHistory = nullptr;
  unsigned interval = 0;
  unsigned sampleTime = 0;
  int determineStatObjects(int, const char*, ZBN_Broker** c, ZBN_Broker** p, unsigned* i, unsigned* t) override {
    *c = current;
    *p = previous;
    *i = interval;
    *t = sampleTime;
    return current != nullptr ? 1 : 0;
  }

 protected:
  ZBN_Broker* getResetHistorySnapshot() override { return resetHistory; }
};

}  // namespace zbn::testing
