#include "zvx_qmq_stat_agent.h"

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

zvx_qmq_stat_agent::zvx_qmq_stat_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmq_stat_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmq_stat_agent::~zvx_qmq_stat_agent() { TakeSampleDestructor(); }

void zvx_qmq_stat_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_stat_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  historyFlag = zvx::AccountingHistoryFlag(*this, trace);
  zvx::AccountingParameter parameters[] = {{"QUERYTYPE", &queryType}, {"QNAME", nullptr, 0, queueName, sizeof queueName}};
  zvx::ReadAccountingParameters(*this, parameters, static_cast<int>(std::size(parameters)), trace);
}

void zvx_qmq_stat_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_stat_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  zvx_qmq_stat_data_t row;
  std::memset(&row, 0, sizeof row);
  zvx::FillOriginColumns(*originNode, row.originnode, row.qmname, row.host_name);
  zvx::ZVX_ManagerStreams* streams = zvx::ZVX_Streams();
  if (streams == nullptr) return;
  zvx::UnderContainerLock(streams->StatisticsLock, [&] {
    if (historyFlag != 0) queryType = kHistoryQuery;
    streams->Statistics.GetQueueStatistics(*this, row, queryType, queueName);
  });
}

void zvx_qmq_stat_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_stat_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
