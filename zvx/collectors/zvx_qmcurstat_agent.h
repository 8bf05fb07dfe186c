// Collector of QMCURSTAT: the queue manager's current status, from an on-demand status
// inquiry; a queue manager that cannot be reached gives one substitute row.
#pragma once

#include <cstdint>

#include "zvx_qmcurstat.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmcurstat_agent : public zvx_qmcurstat_base {
 public:
  zvx_qmcurstat_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmcurstat_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
};
