// Collector of QMQ_QU_ST: one row per queue's status, from an on-demand queue-status inquiry
// narrowed by the request's QNAME term; without any QNAME term, empty queues
// are left out.
#pragma once

#include <cstdint>

#include "zvx_qmq_qu_st.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmq_qu_st_agent : public zvx_qmq_qu_st_base {
 public:
  zvx_qmq_qu_st_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmq_qu_st_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  // A generic QNAME (ending in "*") selects the rows whose qname begins with it.
  int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  char queueName[49] = {};
  int32_t nonEmpty = 0;
};
