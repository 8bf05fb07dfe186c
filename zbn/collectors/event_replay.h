// The sample of a broker event table: for every subnode the request names,
// the rows its broker collector still retains, oldest first. No family lock:
// each reader call takes the ring's own lock.
#pragma once

#include "collector_frame.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/core/agent.h"

namespace zbn {

// The event collectors select by the subnode list and log every collector of
// another node type, whatever the request kind.
template <class Base, class Row>
void replayBrokerRings(Base* request, const WalkKeys& keys, int (ZBN_Broker_Collector::*reader)(Row*, int*, int*)) {
  SubnodeLockHold<ZBNAgent> subnodes(ZBNAgent::get(), keys.subnodeLock);
  if (!subnodes.held()) return;
  Row row;
  forEachBroker<ZBN_Broker_Collector>(subnodes.subnodes(), request, WalkRules{false, true, false}, keys, nullptr,
                                      [&](ZBN_Broker_Collector* broker) {
                                        eventRingCursor cursor;
                                        while ((broker->*reader)(&row, &cursor.first, &cursor.current) != 0)
                                          request->AddData(&row, 1);
                                      });
}

}  // namespace zbn
