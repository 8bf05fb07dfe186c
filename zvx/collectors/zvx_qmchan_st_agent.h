// Collector of QMCHAN_ST: one row per channel instance's status, from an on-demand
// channel-status inquiry narrowed by the request's CHNAME term.
#pragma once

#include <cstdint>

#include "zvx_qmchan_st.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmchan_st_agent : public zvx_qmchan_st_base {
 public:
  zvx_qmchan_st_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmchan_st_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  // A generic CHNAME (ending in "*") selects the rows whose chname begins with it.
  int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  char channelName[21] = {};
};
