// Collector of QMVXIMDET, the message-detail rows of one accounting or statistics
// record (VXI or queue), named by its sample handle and sample type; the
// framework's historical collection reads every record not yet read for
// this detail history. The getters of both containers add the rows, each
// under its container's lock, one lock at a time.
#pragma once

#include <cstdint>

#include "zvx_qmvximdet.h"

namespace zvx {
class ZVX_Originnode_Data;
}

class zvx_qmvximdet_agent : public zvx_qmvximdet_base {
 public:
  zvx_qmvximdet_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmvximdet_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  int32_t historyFlag = 0;  // 1: the framework's historical collection
  int32_t sampleHandle = 0;
  int32_t sampleType = -1;  // -1: not given
};
