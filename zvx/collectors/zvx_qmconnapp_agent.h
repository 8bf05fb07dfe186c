// Collector of QMCONNAPP: one row per application connection, from an on-demand connection
// inquiry.
#pragma once

#include <cstdint>

#include "zvx_qmconnapp.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmconnapp_agent : public zvx_qmconnapp_base {
 public:
  zvx_qmconnapp_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmconnapp_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
};
