/*
 * Returns logged events as they were stored, filtered by origin node and time range. The
 * constructor reads the history switch, the node and the range; TakeSample then scans the QMEVENTH
 * log row by row, and stops early once AddData returns nonzero. With the switch at 0 or no origin
 * node the log is not opened.
 */
#include "zvx_qmeventh_agent.h"

#include <cstring>

#include "zvx/access/field_format.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_frame.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/streams/history_files.h"

zvx_qmeventh_agent::zvx_qmeventh_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmeventh_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmeventh_agent::~zvx_qmeventh_agent() { TakeSampleDestructor(); }

void zvx_qmeventh_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmeventh_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  historySwitch = zvx::HistoryCollectionFlag(*this);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  zvx::ReadHistoryRequest(*this, nullptr, 0, &range, "EVDAT_TIME");
}

void zvx_qmeventh_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmeventh_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (historySwitch == 0 || originNode == nullptr) return;
  auto* log = new zvx::HistoryFiles("QMEVENTH", zvx::HistoryReading{sizeof(zvx_qmeventh_data_t)});
  if (log == nullptr) {
    zvx::LogNoStorage("EventHistoryFiles");
    return;
  }
  zvx_qmeventh_data_t row;
  while (log->GetNextRow(&row) == 0) {
    if (std::memcmp(row.originnode, originNode->originnode, sizeof row.originnode) != 0) continue;
    // Both limits are inclusive: a row stamped exactly earliest or latest is kept. The byte
    // comparison follows time order because stamps are fixed-width text with the larger units
    // first.
    if (std::memcmp(row.evdat_time, range.earliest, zvx::kTimeStampLength) < 0) continue;
    if (std::memcmp(row.evdat_time, range.latest, zvx::kTimeStampLength) > 0) continue;
    if (AddData(&row, 1) != 0) break;
  }
  delete log;
}

void zvx_qmeventh_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmeventh_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
