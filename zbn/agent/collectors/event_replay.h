// The sample of a broker event table: for every subnode the request names,
// the rows its broker collector still retains, oldest first. No family lock:
// each reader call takes the ring's own lock.
#pragma once

#include <cstring>

#include "zbn/agent/zbnabcol.h"
#include "zbn/agent/zbnagent.h"
#include "zbn/agent/zbnagent_log.h"
#include "zbn/agent/zbnasnod.h"

namespace zbn {

// The probe keys of one collector: node type, no collector, subnode lock.
struct ReplayKeys {
  const char* nodeType;
  const char* noCollector;
  const char* subnodeLock;
};

template <class Base, class Row>
void replayBrokerRings(Base* request, const ReplayKeys& keys,
                       int (ZBN_Broker_Collector::*reader)(Row*, int*, int*)) {
  ZBNAgent* agent = ZBNAgent::get();
  if (agent == nullptr) return;
  const int held = agent->getSubnodeLock();
  if (held != 0) {
    logAgentMessage(keys.subnodeLock, 0, 0, 61, "si", "Subnode", held);
    return;
  }
  Row row;
  for (ZBN_Subnode* subnode = agent->getSubnodeList(); subnode != nullptr; subnode = subnode->getNextSubnode()) {
    if (request->OnSubnodeList(subnode->getNodeChars()) == 0) continue;
    ZBN_Collector* collector = subnode->getCollector();
    if (collector == nullptr) {
      logAgentMessage(keys.noCollector, 0, 0, 62, "ss", "n/a", "ZBNB");
      continue;
    }
    if (std::strcmp(collector->getNodeType(), "ZBNB") != 0) {
      logAgentMessage(keys.nodeType, 0, 0, 62, "ss", collector->getNodeType(), "ZBNB");
      continue;
    }
    auto* broker = static_cast<ZBN_Broker_Collector*>(collector);
    eventRingCursor cursor;
    while ((broker->*reader)(&row, &cursor.first, &cursor.current) != 0) request->AddData(&row, 1);
  }
  agent->releaseSubnodeLock();
}

}  // namespace zbn
