// Collector of QMMSG_SUM: one row per message on a queue, browsed on the
// collection thread through the message-manipulation entry, with the
// descriptor, the dead-letter header of a dead-letter message and the keys
// by which the other message tables name the message; one status row when
// the browse is refused or fails.
#pragma once

#include <cstdint>
#include <string>

#include "zvx/collectors/collector_trace.h"
#include "zvx_qmmsg_sum.h"

namespace zvx {
class ZVX_Originnode_Data;
class VXMessage;

// The columns of one browsed message into a prepared row; the dead-letter
// columns are set again for every message.
void FillMessageSummaryRow(zvx_qmmsg_sum_data_t& row, VXMessage& message);
}  // namespace zvx

class zvx_qmmsg_sum_agent : public zvx_qmmsg_sum_base {
 public:
  zvx_qmmsg_sum_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmmsg_sum_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  char queueName[49] = {};
  // A QNAME term longer than a queue name (DescribeTerm): the request is refused.
  std::string refusedTerm;
  char userField[16];
  int32_t userLength = 0;
  int32_t firstn = 0;
  int32_t lastn = 0;
  int32_t sampletype = 0;

 private:
  // Sample type 3 without counts: the allocation from the (base) queue's depth.
  void applyAllocationDefault(const zvx::CollectorTrace& trace);
};
