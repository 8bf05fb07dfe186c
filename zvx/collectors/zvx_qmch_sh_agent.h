// Collector of QMCH_SH: the short-term statistics history of every channel
// instance, or of the instances of the channel the request names, one row per
// kept interval with the summary first.
#pragma once

#include "zvx_qmch_sh.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmch_sh_agent : public zvx_qmch_sh_base {
 public:
  zvx_qmch_sh_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmch_sh_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  char channelName[21] = {};
  char connectionName[265] = {};
};
