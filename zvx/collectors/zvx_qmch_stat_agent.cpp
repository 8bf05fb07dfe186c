/*
 * Passes a request for channel statistics records on to shared accounting helpers. Construction
 * binds the request's parameters to the member fields, and TakeSample supplies a callback that
 * gives those fields to the statistics getter. The helpers receive the collector itself, as this
 * class never assigns its origin node or history flag.
 */
#include "zvx_qmch_stat_agent.h"

#include "zvx/collectors/accounting_sample.h"
#include "zvx/collectors/collector_trace.h"

zvx_qmch_stat_agent::zvx_qmch_stat_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmch_stat_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmch_stat_agent::~zvx_qmch_stat_agent() { TakeSampleDestructor(); }

void zvx_qmch_stat_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmch_stat_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  // The entries have two shapes: QUERYTYPE is bound to an integer, while CHNAME has a null integer
  // pointer and gives a text buffer with its size.
  zvx::AccountingParameter parameters[] = {{"QUERYTYPE", &queryType}, {"CHNAME", nullptr, 0, channelName, sizeof channelName}};
  zvx::OpenAccountingRequest(*this, parameters, trace);
}

void zvx_qmch_stat_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmch_stat_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  auto get = [&](zvx::ZVX_ManagerStreams& streams, zvx_qmch_stat_data_t& row) {
    streams.Statistics.GetChannelStatistics(*this, row, queryType, channelName);
  };
  // The lock member named here must be the one that guards Statistics, the container the callback
  // reads. The callback captures by reference, so it is valid only during this call.
  zvx::SampleAccountingSummary<zvx_qmch_stat_data_t>(*this, &zvx::ZVX_ManagerStreams::StatisticsLock, get);
}

void zvx_qmch_stat_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmch_stat_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
