/*
 * Returns recent channel statistics from a single fetch. Construction resolves the origin node and
 * reads the two name keys; TakeSample then gets a chain of records, turns their entries into rows
 * through one row template, and frees the chain. Unlike the long-term collector, it passes no time
 * range and has no file path.
 */
#include "zvx_qmch_sh_agent.h"

#include <cstring>

#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_columns.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/collectors/history_request.h"
#include "zvx/collectors/statistics_columns.h"
#include "zvx/collectors/statistics_walk.h"

zvx_qmch_sh_agent::zvx_qmch_sh_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmch_sh_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmch_sh_agent::~zvx_qmch_sh_agent() { TakeSampleDestructor(); }

void zvx_qmch_sh_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmch_sh_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  // Only two keys are read here, and the null in the call below stands where the long-term
  // collector passes its time range.
  zvx::HistoryKey keys[] = {{"CHNAME", channelName, sizeof channelName},
                            {"CHCONNAM", connectionName, sizeof connectionName}};
  zvx::ReadHistoryRequest(*this, keys, 2, nullptr);
}

void zvx_qmch_sh_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmch_sh_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  zvx::ManagerName manager(originNode->qmname);
  zvx::ZVX_GetChannelStatistics_Data* result = nullptr;
  // The null cursor and mode 0 make this one call, not a walk in modes 1, 2 and 3. The result
  // belongs to this method until ZVX_FreeData below.
  zvx::ZVX_GetChannelStatistics(channelName, connectionName, manager.text, &result, zvx::StatRecent, nullptr, 0,
                                nullptr);
  zvx_qmch_sh_data_t row;
  // The origin columns are the same for all rows, so they are filled once in the template; the
  // lambda below writes the statistics columns for each entry.
  std::memset(&row, 0, sizeof row);
  zvx::FillOriginColumns(*originNode, row.originnode, row.qmname, row.host_name);
  zvx::DeliverChain(*this, row, result,
                    [](zvx_qmch_sh_data_t& r, const zvx::ZVX_GetChannelStatistics_Data& record,
                       const zvx::ZVX_ChanStats& entry) {
                      zvx::FillChannelHistoryColumns(r, record);
                      zvx::FillChannelHistoryInterval(r, entry);
                    });
  // Must come after delivery, because the lambda reads the records in this chain.
  zvx::ZVX_FreeData(result);
}

void zvx_qmch_sh_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmch_sh_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
