// Collector of QMQ_DATA: one row per queue, with its definition and current depth, from an
// on-demand queue inquiry narrowed by the request's QNAME term; a QCURDEP
// term asks only for queues that hold messages.
#pragma once

#include <cstdint>

#include "zvx_qmq_data.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmq_data_agent : public zvx_qmq_data_base {
 public:
  zvx_qmq_data_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmq_data_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  // A generic QNAME (ending in "*") selects the rows whose qname begins with it.
  int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  char queueName[49] = {};
  int32_t nonEmpty = 0;
};
