/*
 * Serves queue accounting requests. Construction binds the request's terms to queryType, queueName
 * and applName, and TakeSample passes these members on to GetQueueAccounting of a manager's
 * streams. The members must therefore be filled before the first sample, which the constructor
 * ensures.
 */
#include "zvx_qmq_acct_agent.h"

#include "zvx/collectors/accounting_sample.h"
#include "zvx/collectors/collector_trace.h"

zvx_qmq_acct_agent::zvx_qmq_acct_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmq_acct_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmq_acct_agent::~zvx_qmq_acct_agent() { TakeSampleDestructor(); }

void zvx_qmq_acct_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_acct_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  // QUERYTYPE is bound to an integer, the two names to character buffers with their full sizes, 49
  // and 29 bytes; sizeof keeps the sizes right when a member array changes.
  zvx::AccountingParameter parameters[] = {{"QUERYTYPE", &queryType}, {"QNAME", nullptr, 0, queueName, sizeof queueName}, {"APP_NAME", nullptr, 0, applName, sizeof applName}};
  zvx::OpenAccountingRequest(*this, parameters, trace);
}

void zvx_qmq_acct_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_acct_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  auto get = [&](zvx::ZVX_ManagerStreams& streams, zvx_qmq_acct_data_t& row) {
    streams.Accounting.GetQueueAccounting(*this, row, queryType, applName, queueName);
  };
  zvx::SampleAccountingSummary<zvx_qmq_acct_data_t>(*this, &zvx::ZVX_ManagerStreams::AccountingLock, get);
}

void zvx_qmq_acct_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_acct_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
