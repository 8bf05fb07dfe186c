// Collector of QMCONNOBJ: one row per object handle of a connection, from an on-demand
// connection inquiry for the request's CONNID, or for every connection.
#pragma once

#include <cstdint>

#include "zvx_qmconnobj.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmconnobj_agent : public zvx_qmconnobj_base {
 public:
  zvx_qmconnobj_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmconnobj_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  char connectionId[49] = {};
};
