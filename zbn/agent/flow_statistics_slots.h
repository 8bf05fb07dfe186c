// Plugs the flow-statistics sub-collectors into every broker collector's
// slots: flow statistics (4) and flow events (5). Called once at start-up.
#pragma once

namespace zbn {

void installFlowStatisticsSlots();

}  // namespace zbn
