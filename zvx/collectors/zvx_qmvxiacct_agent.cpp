/*
 * Passes a request for VXI accounting records to the accounting container. Construction reads the
 * query type and application name; TakeSample stops without an origin node, and otherwise lets
 * SampleAccountingSummary run the getter.
 */
#include "zvx_qmvxiacct_agent.h"

#include "zvx/collectors/accounting_sample.h"
#include "zvx/collectors/collector_trace.h"

zvx_qmvxiacct_agent::zvx_qmvxiacct_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmvxiacct_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmvxiacct_agent::~zvx_qmvxiacct_agent() { TakeSampleDestructor(); }

void zvx_qmvxiacct_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvxiacct_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  zvx::AccountingParameter parameters[] = {{"QUERYTYPE", &queryType}, {"APP_NAME", nullptr, 0, applName, sizeof applName}};
  zvx::OpenAccountingRequest(*this, parameters, trace);
}

void zvx_qmvxiacct_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvxiacct_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  // Printed when detail tracing is on; the cast matches %d, as int32_t need not be int.
  if (trace.detail()) RAS1_Printf(&trace.point(), __LINE__, "Query type: %d", static_cast<int>(queryType));
  auto get = [&](zvx::ZVX_ManagerStreams& streams, zvx_qmvxiacct_data_t& row) {
    streams.Accounting.GetVXIAccounting(*this, row, queryType, applName);
  };
  // The lock named here must belong to the container used in get; StatisticsLock would leave
  // Accounting unprotected.
  zvx::SampleAccountingSummary<zvx_qmvxiacct_data_t>(*this, &zvx::ZVX_ManagerStreams::AccountingLock, get);
}

void zvx_qmvxiacct_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvxiacct_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
