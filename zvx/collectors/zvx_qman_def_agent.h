// Collector of QMAN_DEF: one row per queue-manager attribute, its value as
// text, from a private copy of the queue-manager summary refreshed from the
// queue manager's last reply.
#pragma once

#include <cstdint>
#include <functional>

#include "zvx/collectors/collector_trace.h"
#include "zvx_qman_def.h"

namespace zvx {
class ZVX_Originnode_Data;
class ZVX_GetManager_Data;

// The rows of one summary copy, in parameter order, each handed to add.
void ForEachManagerParameterRow(const ZVX_GetManager_Data& summary, const ZVX_Originnode_Data& origin,
                                const CollectorTrace& trace, const std::function<void(zvx_qman_def_data_t&)>& add);

// The parameter group of a parameter number.
int32_t ManagerParameterGroup(int32_t parameter);
}  // namespace zvx

class zvx_qman_def_agent : public zvx_qman_def_base {
 public:
  zvx_qman_def_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qman_def_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
};
