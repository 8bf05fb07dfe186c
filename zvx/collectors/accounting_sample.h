// How the collectors of the accounting and statistics tables sample: one row
// template with the origin columns of the request's queue manager, handed to
// the containers' getters under the containers' locks.
#pragma once

#include <cstdint>
#include <cstring>

#include "zvx/collectors/accounting_request.h"
#include "zvx/collectors/collector_columns.h"
#include "zvx/streams/manager_streams.h"

namespace zvx {

// The query type of the framework's historical collection: every record not yet read.
inline constexpr int32_t kHistoryQuery = 2;

// Nothing without an origin node or the agent's streams; else `get(streams, row)`
// under the lock, the agent's query type set for a historical collection.
template <class Row, class Agent, class Get>
void SampleAccountingSummary(Agent& agent, CMLock ZVX_ManagerStreams::*lock, Get get) {
  if (agent.originNode == nullptr) return;
  Row row;
  std::memset(&row, 0, sizeof row);
  FillOriginColumns(*agent.originNode, row.originnode, row.qmname, row.host_name);
  ZVX_ManagerStreams* streams = ZVX_Streams();
  if (streams == nullptr) return;
  UnderContainerLock(streams->*lock, [&] {
    if (agent.historyFlag != 0) agent.queryType = kHistoryQuery;
    get(*streams, row);
  });
}

// Sample types of the detail tables: the kind of record the detail rows come from.
inline constexpr int32_t kSampleVXIAccounting = 0;
inline constexpr int32_t kSampleVXIStatistics = 1;
inline constexpr int32_t kSampleQueueAccounting = 2;
inline constexpr int32_t kSampleQueueStatistics = 3;
inline constexpr int32_t kNoSampleType = -1;

// The row template of a detail table: zeroed, with the origin node and the
// requested sample handle and type (traced). The agent's streams, or null when
// there is no origin node or no streams.
template <class Row, class Agent>
ZVX_ManagerStreams* StartDetailSample(Agent& agent, Row& row, const CollectorTrace& trace) {
  if (agent.originNode == nullptr) return nullptr;
  std::memset(&row, 0, sizeof row);
  std::memcpy(row.originnode, agent.originNode->originnode, sizeof row.originnode);
  row.samphdl = agent.sampleHandle;
  row.samptype = agent.sampleType;
  if (trace.detail()) {
    RAS1_Printf(&trace.point(), __LINE__, "Sample handle: %d, sample type: %d", static_cast<int>(agent.sampleHandle),
                static_cast<int>(agent.sampleType));
  }
  return ZVX_Streams();
}

}  // namespace zvx
