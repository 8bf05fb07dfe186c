// Collector of QMEVENTH, the event log: the logged events of this origin node
// within an "EVDAT_TIME" range, read back from the log as stored. The
// framework's historical collection reads nothing, the log being the history.
#pragma once

#include "zvx/collectors/history_request.h"
#include "zvx_qmeventh.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmeventh_agent : public zvx_qmeventh_base {
 public:
  zvx_qmeventh_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmeventh_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  int historySwitch = 1;  // 0: the framework's historical collection
  zvx::TimeRange range;
};
