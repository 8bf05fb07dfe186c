// Collector of QMNAMELS: one row per namelist, or per piece of a long one, from an on-demand
// namelist inquiry narrowed by the request's NAMELIST term.
#pragma once

#include <cstdint>

#include "zvx_qmnamels.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmnamels_agent : public zvx_qmnamels_base {
 public:
  zvx_qmnamels_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmnamels_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  // A generic NAMELIST (ending in "*") selects the rows whose namelist begins with it.
  int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  char namelistName[49] = {};
};
