// Collector of QMVXIACCT, the VXI accounting records of the applications' connections: a row template with the
// origin columns, handed with the request's parameters to the container's
// getter under the container's lock; the getter adds the rows.
#pragma once

#include <cstdint>

#include "zvx_qmvxiacct.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmvxiacct_agent : public zvx_qmvxiacct_base {
 public:
  zvx_qmvxiacct_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmvxiacct_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  int32_t historyFlag = 0;  // 1: the framework's historical collection
  int32_t queryType = 0;
  char applName[29] = {};
};
