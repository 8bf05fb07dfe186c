// Collector of QMCHANS: one row per channel instance with the figures of its
// latest statistics interval (or its not-running values), walked out of the
// channel statistics histories under the resource lock; first-n and last-n
// requests keep the first or last n satisfying rows.
#pragma once

#include "zvx/collectors/collector_frame.h"
#include "zvx_qmchans.h"

namespace zvx {
class ZVX_Originnode_Data;
class ZVX_GetChannelStatistics_Data;
class ZVX_ChanStats;

// The columns of an instance's record and of one of its entries; without an
// entry, or when no running instance was sampled, the not-running values.
void FillChannelStatusRow(zvx_qmchans_data_t& row, const ZVX_GetChannelStatistics_Data& record,
                          const ZVX_ChanStats* entry, const ZVX_Originnode_Data& origin);
}  // namespace zvx

class zvx_qmchans_agent : public zvx_qmchans_base {
 public:
  zvx_qmchans_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmchans_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  // A generic CHNAME (ending in "*") selects the rows whose chname begins with it.
  int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  char channelName[21] = {};      // stays empty: every instance
  char connectionName[265] = {};  // stays empty
  zvx::RowLimits limits;
};
