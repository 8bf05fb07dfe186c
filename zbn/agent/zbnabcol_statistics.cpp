// The broker collector's forwarders to its flow-statistics sub-collector:
// the take-action statistics commands (611 without it) and the history
// cycle of historical requests.
#include "zbn/agent/zbnabcol.h"
#include "zbn/agent/zbnamfst.h"

namespace zbn {

ZBN_MFlow_Statistics* ZBN_Broker_Collector::getMFlowStatistics() const {
  // Gives null both for an empty slot 4 and for an object of another type in it, so each caller
  // tests the result.
  return dynamic_cast<ZBN_MFlow_Statistics*>(getSlot(4));
}

// Switches history on first if it is still off. Without the sub-collector the cycle is dropped
// silently, since there is no return value to report it.
void ZBN_Broker_Collector::setStatsHistoryCycle(int cycle) {
  if (statsHistoryOn_.load() == 0) setStatsHistoryOn();
  if (ZBN_MFlow_Statistics* statistics = getMFlowStatistics()) statistics->setHistoryCycle(cycle);
}

int ZBN_Broker_Collector::resetStatistics() {
  // Fetched once, so the test and the call use the same pointer. The sub-collector's own return
  // code is passed on unchanged, here and in the three commands below.
  ZBN_MFlow_Statistics* statistics = getMFlowStatistics();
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

}  // namespace zbn
