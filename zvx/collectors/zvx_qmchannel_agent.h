// Collector of QMCHANNEL: one row per monitored channel or cluster-queue-manager
// entry with its definition attributes, walked out of the model under the
// resource lock; "CHTYPE" terms on 254 choose the entries, and first-n and
// last-n requests keep the first or last n satisfying rows.
#pragma once

#include "zvx/access/definitions.h"
#include "zvx/collectors/collector_frame.h"
#include "zvx_qmchannel.h"

namespace zvx {
class ZVX_Originnode_Data;

// The columns of one channel definition record (the origin columns excepted).
void FillChannelRow(zvx_qmchannel_data_t& row, const ZVX_GetChannelDefinitions_Data& record,
                    const ZVX_Originnode_Data& origin, const CollectorTrace& trace);

// The entries a request's "CHTYPE" terms choose: equal to 254 only the
// cluster-queue-manager entries, not equal to 254 the others; more than one
// such term, or none, all.
ChannelDefType ReadChannelSelector(qnagf& request);
}  // namespace zvx

class zvx_qmchannel_agent : public zvx_qmchannel_base {
 public:
  zvx_qmchannel_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmchannel_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  // A generic CHNAME (ending in "*") selects the rows whose chname begins with it.
  int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  char channelName[21] = {};  // stays empty: the walk ignores it
  zvx::ChannelDefType selector = zvx::ChannelDefAll;
  zvx::RowLimits limits;
};
