#include "zvx_qmvximdet_agent.h"

#include <cstring>
#include <iterator>

#include "zvx/access/origin_node.h"
#include "zvx/collectors/accounting_request.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/streams/manager_streams.h"

namespace {
// Sample types: the kind of record the detail rows come from.
constexpr int32_t kVXIAccounting = 0;
constexpr int32_t kVXIStatistics = 1;
constexpr int32_t kQueueAccounting = 2;
constexpr int32_t kQueueStatistics = 3;
constexpr int32_t kNoSampleType = -1;
}  // namespace

zvx_qmvximdet_agent::zvx_qmvximdet_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmvximdet_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmvximdet_agent::~zvx_qmvximdet_agent() { TakeSampleDestructor(); }

void zvx_qmvximdet_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvximdet_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  historyFlag = zvx::AccountingHistoryFlag(*this, trace);
  zvx::AccountingParameter parameters[] = {{"SAMPHDL", &sampleHandle}, {"SAMPTYPE", &sampleType, kNoSampleType}};
  zvx::ReadAccountingParameters(*this, parameters, static_cast<int>(std::size(parameters)), trace);
}

void zvx_qmvximdet_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvximdet_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  zvx_qmvximdet_data_t row;
  std::memset(&row, 0, sizeof row);
  std::memcpy(row.originnode, originNode->originnode, sizeof row.originnode);
  row.samphdl = sampleHandle;
  row.samptype = sampleType;
  if (trace.detail()) {
    RAS1_Printf(&trace.point(), __LINE__, "Sample handle: %d, sample type: %d", static_cast<int>(sampleHandle),
                static_cast<int>(sampleType));
  }
  zvx::ZVX_ManagerStreams* streams = zvx::ZVX_Streams();
  if (streams == nullptr) return;
  zvx::UnderContainerLock(streams->AccountingLock, [&] {
    if (historyFlag != 0 || sampleType == kVXIAccounting) {
      row.samptype = kVXIAccounting;
      streams->Accounting.GetVXIDetail(*this, row, sampleHandle, historyFlag);
    }
    if (historyFlag != 0 || sampleType == kQueueAccounting) {
      row.samptype = kQueueAccounting;
      streams->Accounting.GetQueueDetail(*this, row, sampleHandle, historyFlag);
    }
  });
  zvx::UnderContainerLock(streams->StatisticsLock, [&] {
    if (historyFlag != 0 || sampleType == kVXIStatistics) {
      row.samptype = kVXIStatistics;
      streams->Statistics.GetVXIDetail(*this, row, sampleHandle, historyFlag);
    }
    if (historyFlag != 0 || sampleType == kQueueStatistics) {
      row.samptype = kQueueStatistics;
      streams->Statistics.GetQueueDetail(*this, row, sampleHandle, historyFlag);
    }
  });
}

void zvx_qmvximdet_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvximdet_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
