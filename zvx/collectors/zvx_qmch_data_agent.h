// Collector of QMCH_DATA: one row per channel definition and per cluster-queue-manager entry,
// from an on-demand channel inquiry narrowed by the request's CHNAME term; a
// CHTYPE term on 254 asks for one of the two kinds only.
#pragma once

#include <cstdint>

#include "zvx_qmch_data.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmch_data_agent : public zvx_qmch_data_base {
 public:
  zvx_qmch_data_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmch_data_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  // A generic CHNAME (ending in "*") selects the rows whose chname begins with it.
  int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  char channelName[21] = {};
  int32_t kind = 0;  // 0 both, 1 channels only, 2 cluster queue managers only
};
