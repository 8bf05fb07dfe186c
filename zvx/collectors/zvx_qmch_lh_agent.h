// Collector of QMCH_LH: for the framework's history collection one summary
// row per channel instance over the intervals no earlier collection took; for
// any other request the stored rows of the named channel within a time range,
// read back from the table's history file.
#pragma once

#include "zvx/collectors/history_request.h"
#include "zvx_qmch_lh.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmch_lh_agent : public zvx_qmch_lh_base {
 public:
  zvx_qmch_lh_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmch_lh_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  int historyFlag = 1;  // 0: the framework's history collection
  char channelName[21] = {};
  char connectionName[265] = {};
  char mcaJobName[29] = {};
  zvx::TimeRange range;

 private:
  void collectHistory();
  void readHistoryFile();
};
