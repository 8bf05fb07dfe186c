/*
 * Hands a queue-statistics request to the statistics container. Construction reads the query type
 * and queue name; TakeSample wraps the getter in a lambda and leaves the locking and the row to
 * SampleAccountingSummary.
 */
#include "zvx_qmq_stat_agent.h"

#include "zvx/collectors/accounting_sample.h"
#include "zvx/collectors/collector_trace.h"

zvx_qmq_stat_agent::zvx_qmq_stat_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmq_stat_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmq_stat_agent::~zvx_qmq_stat_agent() { TakeSampleDestructor(); }

void zvx_qmq_stat_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_stat_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  // QUERYTYPE is bound to an integer; QNAME has a null integer pointer and a character buffer with
  // its size instead.
  zvx::AccountingParameter parameters[] = {{"QUERYTYPE", &queryType}, {"QNAME", nullptr, 0, queueName, sizeof queueName}};
  zvx::OpenAccountingRequest(*this, parameters, trace);
}

void zvx_qmq_stat_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_stat_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  auto get = [&](zvx::ZVX_ManagerStreams& streams, zvx_qmq_stat_data_t& row) {
    streams.Statistics.GetQueueStatistics(*this, row, queryType, queueName);
  };
  // The lock is passed as a pointer to member and must belong to the container that get uses.
  zvx::SampleAccountingSummary<zvx_qmq_stat_data_t>(*this, &zvx::ZVX_ManagerStreams::StatisticsLock, get);
}

void zvx_qmq_stat_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_stat_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
