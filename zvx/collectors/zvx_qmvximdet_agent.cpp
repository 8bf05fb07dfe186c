/*
 * Delivers message details from four sources: VXI and queue records, in accounting and in
 * statistics. Construction reads the sample handle and type; TakeSample gets the streams from
 * StartDetailSample, then visits the accounting container and after it the statistics container,
 * with one row shared by the getters.
 */
#include "zvx_qmvximdet_agent.h"

#include "zvx/collectors/accounting_sample.h"
#include "zvx/collectors/collector_trace.h"

zvx_qmvximdet_agent::zvx_qmvximdet_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmvximdet_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmvximdet_agent::~zvx_qmvximdet_agent() { TakeSampleDestructor(); }

void zvx_qmvximdet_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvximdet_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  zvx::AccountingParameter parameters[] = {{"SAMPHDL", &sampleHandle}, {"SAMPTYPE", &sampleType, zvx::kNoSampleType}};
  zvx::OpenAccountingRequest(*this, parameters, trace);
}

void zvx_qmvximdet_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvximdet_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  zvx_qmvximdet_data_t row;
  zvx::ZVX_ManagerStreams* streams = zvx::StartDetailSample(*this, row, trace);
  if (streams == nullptr) return;
  // The lock is taken before the type is tested, so both containers are locked in turn even when
  // the requested type belongs to one of them.
  zvx::UnderContainerLock(streams->AccountingLock, [&] {
    if (historyFlag != 0 || sampleType == zvx::kSampleVXIAccounting) {
      row.samptype = zvx::kSampleVXIAccounting;
      streams->Accounting.GetVXIDetail(*this, row, sampleHandle, historyFlag);
    }
    // A separate test, not an else: historyFlag 1 runs both getters, while 0 with
    // kSampleQueueAccounting runs just this one.
    if (historyFlag != 0 || sampleType == zvx::kSampleQueueAccounting) {
      row.samptype = zvx::kSampleQueueAccounting;
      streams->Accounting.GetQueueDetail(*this, row, sampleHandle, historyFlag);
    }
  });
  zvx::UnderContainerLock(streams->StatisticsLock, [&] {
    if (historyFlag != 0 || sampleType == zvx::kSampleVXIStatistics) {
      row.samptype = zvx::kSampleVXIStatistics;
      streams->Statistics.GetVXIDetail(*this, row, sampleHandle, historyFlag);
    }
    if (historyFlag != 0 || sampleType == zvx::kSampleQueueStatistics) {
      // Replaces the type set for the getter before; otherwise queue rows would be labelled as VXI
      // rows.
      row.samptype = zvx::kSampleQueueStatistics;
      streams->Statistics.GetQueueDetail(*this, row, sampleHandle, historyFlag);
    }
  });
}

void zvx_qmvximdet_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvximdet_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
