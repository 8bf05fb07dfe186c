// Collector of QMQ_DEF: one row per definition parameter that applies to a
// queue's type, for the queues that match the request's QNAME, CLUSTER and
// CLUSQMGR terms, from an on-demand inquiry of the queue manager.
#pragma once

#include <cstdint>
#include <functional>

#include "zvx/collectors/collector_trace.h"
#include "zvx_qmq_def.h"

namespace zvx {
class ZVX_Originnode_Data;
struct ZVX_QueueDetails;

// 1 when the queue type's bit (local 1, model 2, alias 4, remote 8, cluster
// 16) is set in mask; 0 for any other queue type.
int ZVX_RowParmForQType(int mask, long queueType);

// The request's queue selection.
struct QueueDefinitionFilter {
  char queueName[49] = {};
  char clusterName[49] = {};
  char clusterQmgrName[49] = {};
};

// Whether the queue is reported under the filter's cluster rules.
bool SelectQueueDetails(const ZVX_QueueDetails& details, const QueueDefinitionFilter& filter);

// The parameter rows of one queue, in descriptor order, each handed to add.
void ForEachQueueParameterRow(const ZVX_QueueDetails& details, const ZVX_Originnode_Data& origin,
                              const CollectorTrace& trace, const std::function<void(zvx_qmq_def_data_t&)>& add);
}  // namespace zvx

class zvx_qmq_def_agent : public zvx_qmq_def_base {
 public:
  zvx_qmq_def_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmq_def_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  // A generic QNAME (ending in "*") selects the rows whose qname begins with it.
  int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  zvx::QueueDefinitionFilter filter;
};
