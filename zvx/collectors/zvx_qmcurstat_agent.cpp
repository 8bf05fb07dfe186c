/*
 * Reports the queue manager's current status for one origin node, found at construction.
 * TakeSample fills the origin columns once and then lets ZVX_GetCurrentQMStatus work on the same
 * row until it returns 0. Without an origin node there are no rows.
 */
#include "zvx_qmcurstat_agent.h"

#include "zvx/access/connection_inquiries.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_columns.h"
#include "zvx/collectors/collector_trace.h"

zvx_qmcurstat_agent::zvx_qmcurstat_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmcurstat_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmcurstat_agent::~zvx_qmcurstat_agent() { TakeSampleDestructor(); }

void zvx_qmcurstat_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmcurstat_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
}

void zvx_qmcurstat_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmcurstat_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  zvx::curstatDataHandle handle;
  zvx_qmcurstat_data_t row{};
  zvx::FillOriginColumns(*originNode, row.originnode, row.qmname, row.host_name);
  int rowFlag = 1;
  int more = 0;
  do {
    more = zvx::ZVX_GetCurrentQMStatus(&row, &handle, &rowFlag);
    // The last call returns 0 and gives a row only if rowFlag is 0 as well. Returns of 1, 1, 0
    // with the flag still 1 give two rows; a first return of 0 with the flag at 0 gives one.
    if (more != 0 || rowFlag == 0) AddData(&row, 1);
  } while (more != 0);
}

void zvx_qmcurstat_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmcurstat_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
