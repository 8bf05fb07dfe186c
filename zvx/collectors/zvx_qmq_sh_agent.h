// Collector of QMQ_SH: the short-term statistics history of the queue the
// request names, one row per kept interval with the summary first.
#pragma once

#include "zvx_qmq_sh.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmq_sh_agent : public zvx_qmq_sh_base {
 public:
  zvx_qmq_sh_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmq_sh_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  char queueName[49] = {};
};
