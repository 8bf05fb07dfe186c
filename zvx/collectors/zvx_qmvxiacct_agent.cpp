#include "zvx_qmvxiacct_agent.h"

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

zvx_qmvxiacct_agent::zvx_qmvxiacct_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmvxiacct_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmvxiacct_agent::~zvx_qmvxiacct_agent() { TakeSampleDestructor(); }

void zvx_qmvxiacct_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvxiacct_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  historyFlag = zvx::AccountingHistoryFlag(*this, trace);
  zvx::AccountingParameter parameters[] = {{"QUERYTYPE", &queryType}, {"APP_NAME", nullptr, 0, applName, sizeof applName}};
  zvx::ReadAccountingParameters(*this, parameters, static_cast<int>(std::size(parameters)), trace);
}

void zvx_qmvxiacct_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvxiacct_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  zvx_qmvxiacct_data_t row;
  std::memset(&row, 0, sizeof row);
  zvx::FillOriginColumns(*originNode, row.originnode, row.qmname, row.host_name);
  if (trace.detail()) RAS1_Printf(&trace.point(), __LINE__, "Query type: %d", static_cast<int>(queryType));
  zvx::ZVX_ManagerStreams* streams = zvx::ZVX_Streams();
  if (streams == nullptr) return;
  zvx::UnderContainerLock(streams->AccountingLock, [&] {
    if (historyFlag != 0) queryType = kHistoryQuery;
    streams->Accounting.GetVXIAccounting(*this, row, queryType, applName);
  });
}

void zvx_qmvxiacct_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvxiacct_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
