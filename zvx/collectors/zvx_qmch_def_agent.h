// Collector of QMCH_DEF: one row per definition parameter that applies to a
// channel's type, for the channels (or cluster-queue-manager entries) that
// match the request's CHNAME, CHLTYPE, CLUSTER and CLUSQMGR terms, from an
// on-demand inquiry of the queue manager.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "zvx/collectors/collector_trace.h"
#include "zvx_qmch_def.h"

namespace zvx {
class ZVX_Originnode_Data;
struct ZVX_ChannelDetails;

// 1 when a parameter with this applicability mask applies to a channel of
// that type, transport type and (for cluster-queue-manager entries)
// queue-manager definition type; else 0.
int ZVX_RowParmForCType(int mask, long channelType, long transportType, long qmgrDefType);

// The request's channel selection.
struct ChannelDefinitionFilter {
  char channelName[21] = {};
  char clusterName[49] = {};
  char clusterQmgrName[49] = {};
  int32_t channelType = 0;
  int32_t kind = 0;  // 0 both inquiries, 1 channel definitions only, 2 cluster-queue-manager entries only
};

// Whether the channel is reported under the filter's type and cluster rules.
bool SelectChannelDetails(const ZVX_ChannelDetails& details, const ChannelDefinitionFilter& filter);

// The texts of an exit list's rows: the list itself when it fits one row,
// else "(n) " and the n-th piece, cut behind commas. ccsid tells where a
// character may be cut when there is no comma to cut at.
std::vector<std::string> ExitListRows(const char* list, int size, int32_t ccsid);

// The parameter rows of one channel, in descriptor order, each handed to add.
void ForEachChannelParameterRow(const ZVX_ChannelDetails& details, const ZVX_Originnode_Data& origin,
                                const CollectorTrace& trace, const std::function<void(zvx_qmch_def_data_t&)>& add);
}  // namespace zvx

class zvx_qmch_def_agent : public zvx_qmch_def_base {
 public:
  zvx_qmch_def_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmch_def_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  // A generic CHNAME (ending in "*") selects the rows whose chname begins with it.
  int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
  void TakeSampleDestructor();

  zvx::ZVX_Originnode_Data* originNode = nullptr;
  zvx::ChannelDefinitionFilter filter;
};
