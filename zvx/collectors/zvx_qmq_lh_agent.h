// Collector of QMQ_LH: for the framework's history collection one summary row
// per queue over the intervals no earlier collection took; for any other
// request the stored rows of the named queue within a time range, read back
// from the table's history file.
#pragma once

#include "zvx/collectors/history_request.h"
#include "zvx_qmq_lh.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmq_lh_agent : public zvx_qmq_lh_base {
 public:
  zvx_qmq_lh_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmq_lh_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  int historyFlag = 1;  // 0: the framework's history collection
  char queueName[49] = {};
  zvx::TimeRange range;

 private:
  void collectHistory();
  void readHistoryFile();
};
