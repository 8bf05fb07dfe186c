// Collector of QMEVENTC, the open (current) events of the monitored queue
// manager: one row per event not yet reset by its counterpart, read under the
// resource lock.
#pragma once

#include "zvx_qmeventc.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmeventc_agent : public zvx_qmeventc_base {
 public:
  zvx_qmeventc_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmeventc_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
};
