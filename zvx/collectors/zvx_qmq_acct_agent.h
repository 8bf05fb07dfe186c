// Collector of QMQ_ACCT, the queue accounting records of the applications' connections: a row template with the
// origin columns, handed with the request's parameters to the container's
// getter under the container's lock; the getter adds the rows.
#pragma once

#include <cstdint>

#include "zvx_qmq_acct.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmq_acct_agent : public zvx_qmq_acct_base {
 public:
  zvx_qmq_acct_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmq_acct_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  int32_t historyFlag = 0;  // 1: the framework's historical collection
  int32_t queryType = 0;
  char queueName[49] = {};
  char applName[29] = {};
};
