// Collector of QMANAGER: one row per sample with the queue manager's identity,
// state and the counts of its queues and channels, from a private copy of the
// queue-manager summary.
#pragma once

#include "zvx_qmanager.h"

namespace zvx {
class ZVX_Originnode_Data;
class ZVX_GetManager_Data;

// The whole row from a summary copy.
void FillManagerRow(zvx_qmanager_data_t& row, const ZVX_GetManager_Data& summary, const ZVX_Originnode_Data& origin);
}  // namespace zvx

class zvx_qmanager_agent : public zvx_qmanager_base {
 public:
  zvx_qmanager_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmanager_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
};
