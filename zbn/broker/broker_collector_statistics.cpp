// The broker collector's forwarders to its flow-statistics sub-collector:
// the statistics rows (no row without it), the take-action statistics
// commands (611 without it) and the history cycle of historical requests.
#include "zbn/broker/broker_collector.h"
#include "zbn/broker/flow_statistics.h"

namespace zbn {

// Looks the slot up on each call and keeps no pointer, so a slot filled or emptied in between is
// noticed. The cast gives null both for an empty slot and for a sub-collector of another type, and
// callers have to test for it.
ZBN_MFlow_Statistics* ZBN_Broker_Collector::getMFlowStatistics() const {
  return dynamic_cast<ZBN_MFlow_Statistics*>(getSlot(4));
}

// History is switched on even when there is no statistics sub-collector. In that case the cycle
// itself isn't kept, so it would have to be set again once there is one.
void ZBN_Broker_Collector::setStatsHistoryCycle(int cycle) {
  if (statsHistoryOn_.load() == 0) setStatsHistoryOn();
  if (ZBN_MFlow_Statistics* statistics = getMFlowStatistics()) statistics->setHistoryCycle(cycle);
}

int ZBN_Broker_Collector::resetStatistics() {
  ZBN_MFlow_Statistics* statistics = getMFlowStatistics();
  // Any other value is the sub-collector's own status, passed on unchanged.
  return statistics != nullptr ? statistics->resetStatistics() : kNoStatistics;
}

int ZBN_Broker_Collector::createUserStatistics(char* userId, int maxInactivityMinutes) {
  ZBN_MFlow_Statistics* statistics = getMFlowStatistics();
  return statistics != nullptr ? statistics->createUserStatistics(userId, maxInactivityMinutes) : kNoStatistics;
}

int ZBN_Broker_Collector::sampleUserStatistics(char* userId) {
  ZBN_MFlow_Statistics* statistics = getMFlowStatistics();
  return statistics != nullptr ? statistics->sampleUserStatistics(userId) : kNoStatistics;
}

int ZBN_Broker_Collector::destroyUserStatistics(char* userId) {
  ZBN_MFlow_Statistics* statistics = getMFlowStatistics();
  return statistics != nullptr ? statistics->destroyUserStatistics(userId) : kNoStatistics;
}

// Without the sub-collector the row isn't touched, so the caller must go by the result and not by
// the row's contents.
int ZBN_Broker_Collector::getBrokerStats(zbn_zbntstbr_data_t* row, int history, char* userId) {
  ZBN_MFlow_Statistics* statistics = getMFlowStatistics();
  return statistics != nullptr ? statistics->getBrokerStats(row, history, userId) : 0;
}

// A result of 0 also ends a caller's loop over the rows, so a missing sub-collector looks like a
// walk without rows. The cursor is then left as it was.
int ZBN_Broker_Collector::getExecGroupStats(zbn_zbntsteg_data_t* row, brokerDataHandle* cursor, int history,
                                            char* userId) {
  ZBN_MFlow_Statistics* statistics = getMFlowStatistics();
  return statistics != nullptr ? statistics->getExecGroupStats(row, cursor, history, userId) : 0;
}

// Passes on two cursors of the same type. Swapping iterators and position would still compile, so
// their order must match the sub-collector's method.
int ZBN_Broker_Collector::getMsgFlowStats(zbn_zbntstmf_data_t* row, brokerDataHandle* iterators,
                                          brokerDataHandle* position, int history, char* userId, char* groupFilter) {
  ZBN_MFlow_Statistics* statistics = getMFlowStatistics();
  return statistics != nullptr ? statistics->getMsgFlowStats(row, iterators, position, history, userId, groupFilter)
                               : 0;
}

// The user and the three filters are all char*, so the compiler can't catch a wrong order here
// either. They run from the outer level to the inner: group, flow, sub-flow.
int ZBN_Broker_Collector::getFlowNodeStats(zbn_zbntstfn_data_t* row, brokerDataHandle* iterators,
                                           brokerDataHandle* position, int history, char* userId, char* groupFilter,
                                           char* flowFilter, char* subFlowFilter) {
  ZBN_MFlow_Statistics* statistics = getMFlowStatistics();
  return statistics != nullptr ? statistics->getFlowNodeStats(row, iterators, position, history, userId, groupFilter,
                                                              flowFilter, subFlowFilter)
                               : 0;
}

// Takes the group and flow filters but none for the sub-flow, unlike getFlowNodeStats.
int ZBN_Broker_Collector::getSubFlowStats(zbn_zbntstsf_data_t* row, brokerDataHandle* iterators,
                                          brokerDataHandle* position, int history, char* userId, char* groupFilter,
                                          char* flowFilter) {
  ZBN_MFlow_Statistics* statistics = getMFlowStatistics();
  return statistics != nullptr
             ? statistics->getSubFlowStats(row, iterators, position, history, userId, groupFilter, flowFilter)
             : 0;
}

}  // namespace zbn
