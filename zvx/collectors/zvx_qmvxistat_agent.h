// Collector of QMVXISTAT, the statistics of the whole queue manager (VXI statistics records): a row template with the
// origin columns, handed with the request's parameters to the container's
// getter under the container's lock; the getter adds the rows.
#pragma once

#include <cstdint>

#include "zvx_qmvxistat.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmvxistat_agent : public zvx_qmvxistat_base {
 public:
  zvx_qmvxistat_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmvxistat_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  int32_t historyFlag = 0;  // 1: the framework's historical collection
  int32_t queryType = 0;
};
