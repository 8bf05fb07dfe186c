// Collector of QMQUEUES: one row per monitored queue with the figures of its
// latest statistics interval, its rates and projections, walked out of the
// queue statistics histories under the resource lock; first-n and last-n
// requests keep the first or last n satisfying rows.
#pragma once

#include "zvx/collectors/collector_frame.h"
#include "zvx_qmqueues.h"

namespace zvx {
class ZVX_Originnode_Data;
class ZVX_GetQueueStatistics_Data;
class ZVX_QueueStats;

// The per-queue columns of a record (the origin columns excepted).
void FillQueueStatusRow(zvx_qmqueues_data_t& row, const ZVX_GetQueueStatistics_Data& record,
                        const ZVX_Originnode_Data& origin, const CollectorTrace& trace);
// The remaining columns: from the entry, or the values of a queue without
// statistics when there is none.
void FillQueueStatusInterval(zvx_qmqueues_data_t& row, const ZVX_GetQueueStatistics_Data& record,
                             const ZVX_QueueStats* entry);
}  // namespace zvx

class zvx_qmqueues_agent : public zvx_qmqueues_base {
 public:
  zvx_qmqueues_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmqueues_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  // A generic QNAME (ending in "*") selects the rows whose qname begins with it.
  int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  char queueName[49] = {};  // stays empty: the walk ignores it
  zvx::RowLimits limits;
};
