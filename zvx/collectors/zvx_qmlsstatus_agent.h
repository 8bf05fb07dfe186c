// Collector of QMLSSTATUS: one row per running listener, with its status, and one per listener
// that is defined but not running, with status 0.
#pragma once

#include <cstdint>

#include "zvx_qmlsstatus.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmlsstatus_agent : public zvx_qmlsstatus_base {
 public:
  zvx_qmlsstatus_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmlsstatus_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  // A generic LSNAME (ending in "*") selects the rows whose lsname begins with it.
  int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
};
