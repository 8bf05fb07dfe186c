#include "zvx_qmvxistat_agent.h"

#include <cstring>
#include <iterator>

#include "zvx/access/origin_node.h"
#include "zvx/collectors/accounting_request.h"
#include "zvx/collectors/collector_columns.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/streams/manager_streams.h"

namespace {
constexpr int32_t kHistoryQuery = 2;
}  // namespace

zvx_qmvxistat_agent::zvx_qmvxistat_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmvxistat_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmvxistat_agent::~zvx_qmvxistat_agent() { TakeSampleDestructor(); }

void zvx_qmvxistat_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvxistat_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  historyFlag = zvx::AccountingHistoryFlag(*this, trace);
  zvx::AccountingParameter parameters[] = {{"QUERYTYPE", &queryType}};
  zvx::ReadAccountingParameters(*this, parameters, static_cast<int>(std::size(parameters)), trace);
}

void zvx_qmvxistat_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvxistat_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  zvx_qmvxistat_data_t row;
  std::memset(&row, 0, sizeof row);
  zvx::FillOriginColumns(*originNode, row.originnode, row.qmname, row.host_name);
  if (trace.detail()) RAS1_Printf(&trace.point(), __LINE__, "Query type: %d", static_cast<int>(queryType));
  zvx::ZVX_ManagerStreams* streams = zvx::ZVX_Streams();
  if (streams == nullptr) return;
  zvx::UnderContainerLock(streams->StatisticsLock, [&] {
    if (historyFlag != 0) queryType = kHistoryQuery;
    streams->Statistics.GetVXIStatistics(*this, row, queryType);
  });
}

void zvx_qmvxistat_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvxistat_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
