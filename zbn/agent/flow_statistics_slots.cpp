/*
 * Stores two create functions in the broker collector's slot factories; no sub-collector is
 * created at this point.
 */
#include "zbn/agent/flow_statistics_slots.h"

#include "zbn/agent/zbnabcol.h"
#include "zbn/agent/zbnaflev.h"
#include "zbn/agent/zbnamfst.h"

namespace zbn {

void installFlowStatisticsSlots() {
  ZBN_Broker_Collector::slotFactory(4) = ZBN_MFlow_Statistics::create;
  ZBN_Broker_Collector::slotFactory(5) = ZBN_MFlow_Events::create;
}

}  // namespace zbn
