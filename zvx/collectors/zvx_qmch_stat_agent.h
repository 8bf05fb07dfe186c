// Collector of QMCH_STAT, the channel statistics records: a row template with the
// origin columns, handed with the request's parameters to the container's
// getter under the container's lock; the getter adds the rows.
#pragma once

#include <cstdint>

#include "zvx_qmch_stat.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmch_stat_agent : public zvx_qmch_stat_base {
 public:
  zvx_qmch_stat_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmch_stat_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  int32_t historyFlag = 0;  // 1: the framework's historical collection
  int32_t queryType = 0;
  char channelName[21] = {};
};
