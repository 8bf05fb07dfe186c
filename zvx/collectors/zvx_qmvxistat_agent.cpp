/*
 * Passes a request for VXI statistics to the statistics container. Construction reads the query
 * type, the one parameter taken here; TakeSample has SampleAccountingSummary call the getter under
 * the container's lock.
 */
#include "zvx_qmvxistat_agent.h"

#include "zvx/collectors/accounting_sample.h"
#include "zvx/collectors/collector_trace.h"

zvx_qmvxistat_agent::zvx_qmvxistat_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmvxistat_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmvxistat_agent::~zvx_qmvxistat_agent() { TakeSampleDestructor(); }

void zvx_qmvxistat_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvxistat_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  zvx::AccountingParameter parameters[] = {{"QUERYTYPE", &queryType}};
  zvx::OpenAccountingRequest(*this, parameters, trace);
}

void zvx_qmvxistat_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvxistat_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  // originNode has to be set during construction; while it is null, the query type is not printed
  // and the container is not asked.
  if (originNode == nullptr) return;
  if (trace.detail()) RAS1_Printf(&trace.point(), __LINE__, "Query type: %d", static_cast<int>(queryType));
  // Captures by reference, so queryType is read when the getter runs; get must not outlive this
  // call.
  auto get = [&](zvx::ZVX_ManagerStreams& streams, zvx_qmvxistat_data_t& row) {
    streams.Statistics.GetVXIStatistics(*this, row, queryType);
  };
  zvx::SampleAccountingSummary<zvx_qmvxistat_data_t>(*this, &zvx::ZVX_ManagerStreams::StatisticsLock, get);
}

void zvx_qmvxistat_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvxistat_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
