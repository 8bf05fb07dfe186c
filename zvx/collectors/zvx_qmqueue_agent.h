// Collector of QMQUEUE: one row per monitored queue with its definition
// attributes, walked out of the model under the resource lock; first-n and
// last-n requests keep the first or last n satisfying rows.
#pragma once

#include "zvx/collectors/collector_frame.h"
#include "zvx_qmqueue.h"

namespace zvx {
class ZVX_Originnode_Data;
class ZVX_GetQueueDefinitions_Data;

// The columns of one queue definition record (the origin columns excepted).
void FillQueueRow(zvx_qmqueue_data_t& row, const ZVX_GetQueueDefinitions_Data& record,
                  const ZVX_Originnode_Data& origin, const CollectorTrace& trace);
}  // namespace zvx

class zvx_qmqueue_agent : public zvx_qmqueue_base {
 public:
  zvx_qmqueue_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmqueue_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  // A generic QNAME (ending in "*") selects the rows whose qname begins with it.
  int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  char queueName[49] = {};  // stays empty: the walk ignores it
  zvx::RowLimits limits;
};
