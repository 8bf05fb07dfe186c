/*
 * Delivers the call details behind one record, or behind the unread records of both containers for
 * historical collection. Construction reads the sample handle and type; StartDetailSample prepares
 * the row and finds the streams, and the two blocks after it query the containers in turn.
 */
#include "zvx_qmvxicdet_agent.h"

#include "zvx/collectors/accounting_sample.h"
#include "zvx/collectors/collector_trace.h"

zvx_qmvxicdet_agent::zvx_qmvxicdet_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmvxicdet_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmvxicdet_agent::~zvx_qmvxicdet_agent() { TakeSampleDestructor(); }

void zvx_qmvxicdet_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvxicdet_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  zvx::AccountingParameter parameters[] = {{"SAMPHDL", &sampleHandle}, {"SAMPTYPE", &sampleType, zvx::kNoSampleType}};
  zvx::OpenAccountingRequest(*this, parameters, trace);
}

void zvx_qmvxicdet_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvxicdet_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  zvx_qmvxicdet_data_t row;
  zvx::ZVX_ManagerStreams* streams = zvx::StartDetailSample(*this, row, trace);
  if (streams == nullptr) return;
  // Only the container of the sample type is locked; another type locks none.
  if (historyFlag != 0 || sampleType == zvx::kSampleVXIAccounting) {
    zvx::UnderContainerLock(streams->AccountingLock, [&] {
      // Set before the getter runs, because it adds rows from this template and they must carry
      // the type of their source.
      row.samptype = zvx::kSampleVXIAccounting;
      streams->Accounting.GetVXIDetail(*this, row, sampleHandle, historyFlag);
    });
  }
  // Not an else branch: historyFlag 1 runs both blocks, while 0 with kSampleVXIStatistics runs
  // this one alone.
  if (historyFlag != 0 || sampleType == zvx::kSampleVXIStatistics) {
    zvx::UnderContainerLock(streams->StatisticsLock, [&] {
      row.samptype = zvx::kSampleVXIStatistics;
      streams->Statistics.GetVXIDetail(*this, row, sampleHandle, historyFlag);
    });
  }
}

void zvx_qmvxicdet_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmvxicdet_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
