/*
 * Reports the recent statistics of one named queue. Construction finds the origin node and reads
 * the QNAME key into queueName; TakeSample resolves that name, which may be an alias, fetches the
 * statistics chain and has DeliverChain turn it into rows.
 */
#include "zvx_qmq_sh_agent.h"

#include <cstring>

#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_columns.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/collectors/history_request.h"
#include "zvx/collectors/statistics_columns.h"
#include "zvx/collectors/statistics_walk.h"

zvx_qmq_sh_agent::zvx_qmq_sh_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmq_sh_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmq_sh_agent::~zvx_qmq_sh_agent() { TakeSampleDestructor(); }

void zvx_qmq_sh_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_sh_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  zvx::HistoryKey keys[] = {{"QNAME", queueName, sizeof queueName}};
  zvx::ReadHistoryRequest(*this, keys, 1, nullptr);
}

void zvx_qmq_sh_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_sh_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  zvx::QueueLookup queue = zvx::ResolveQueueAlias(queueName);
  // A lookup that says not to proceed ends the sample here, with no rows added.
  if (!queue.proceed) return;
  zvx::ManagerName manager(originNode->qmname);
  zvx::ZVX_GetQueueStatistics_Data* result = nullptr;
  zvx::ZVX_GetQueueStatistics(queue.name, manager.text, &result, zvx::StatRecent, nullptr, 0, nullptr);
  zvx_qmq_sh_data_t row;
  std::memset(&row, 0, sizeof row);
  zvx::FillOriginColumns(*originNode, row.originnode, row.qmname, row.host_name);
  zvx::DeliverChain(*this, row, result,
                    [&queue](zvx_qmq_sh_data_t& r, const zvx::ZVX_GetQueueStatistics_Data& record,
                             const zvx::ZVX_QueueStats& entry) {
                      zvx::FillQueueHistoryColumns(r, record);
                      // Has to follow the column fill: the statistics were fetched under
                      // queue.name, and this leaves the alias in qname instead. aliasName must
                      // hold at least sizeof r.qname bytes.
                      if (queue.alias) std::memcpy(r.qname, queue.aliasName, sizeof r.qname);
                      zvx::FillQueueHistoryInterval(r, record, entry);
                    });
  // TakeSample owns the chain; it is released after DeliverChain because the lambda reads record
  // and entry from it.
  zvx::ZVX_FreeData(result);
}

void zvx_qmq_sh_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_sh_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
