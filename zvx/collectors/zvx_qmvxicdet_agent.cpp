#include "zvx_qmvxicdet_agent.h"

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

zvx_qmvxicdet_agent::zvx_qmvxicdet_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmvxicdet_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmvxicdet_agent::~zvx_qmvxicdet_agent() { TakeSampleDestructor(); }

void zvx_qmvxicdet_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvxicdet_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  historyFlag = zvx::AccountingHistoryFlag(*this, trace);
  zvx::AccountingParameter parameters[] = {{"SAMPHDL", &sampleHandle}, {"SAMPTYPE", &sampleType, kNoSampleType}};
  zvx::ReadAccountingParameters(*this, parameters, static_cast<int>(std::size(parameters)), trace);
}

void zvx_qmvxicdet_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvxicdet_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  zvx_qmvxicdet_data_t row;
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
  // Only the container of the sample type is locked; another type locks none.
  if (historyFlag != 0 || sampleType == kVXIAccounting) {
    zvx::UnderContainerLock(streams->AccountingLock, [&] {
      row.samptype = kVXIAccounting;
      streams->Accounting.GetVXIDetail(*this, row, sampleHandle, historyFlag);
    });
  }
  if (historyFlag != 0 || sampleType == kVXIStatistics) {
    zvx::UnderContainerLock(streams->StatisticsLock, [&] {
      row.samptype = kVXIStatistics;
      streams->Statistics.GetVXIDetail(*this, row, sampleHandle, historyFlag);
    });
  }
}

void zvx_qmvxicdet_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvxicdet_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
