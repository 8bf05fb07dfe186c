// Collector of QMVXICDET, the call-detail rows of one VXI accounting or statistics
// record, named by its sample handle and sample type; the
// framework's historical collection reads every record not yet read for
// this detail history. The getters of both containers add the rows, each
// under its container's lock, one lock at a time.
#pragma once

#include <cstdint>

#include "zvx_qmvxicdet.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmvxicdet_agent : public zvx_qmvxicdet_base {
 public:
  zvx_qmvxicdet_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmvxicdet_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  int32_t historyFlag = 0;  // 1: the framework's historical collection
  int32_t sampleHandle = 0;
  int32_t sampleType = -1;  // -1: not given
};
