// Collector of QMACTLOG, the agent's action log: its rows only arrive pushed,
// as actions finish (zvx/requests/action_log.h); a sample adds nothing.
#pragma once

#include "zvx_qmactlog.h"

class zvx_qmactlog_agent : public zvx_qmactlog_base {
 public:
  zvx_qmactlog_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmactlog_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();
};
