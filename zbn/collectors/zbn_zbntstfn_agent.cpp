/*
 * Produces the flow node statistics rows, narrowed by three filters and sorted when the request
 * calls for it. The constructor reads the request kind, the filters and the user identifier, then
 * passes the kind to the history switch. TakeSample combines them in a callback that the shared
 * sampler uses to fetch rows from each broker.
 */
#include "zbn_zbntstfn_agent.h"

#include "agf/ras1.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/core/agent.h"

namespace {
RAS1_EPB kTrace = RAS1_POINT("zbn07agt", "zbn_zbntstfn_agent");
const zbn::ProbeKeys kKeys("zbn07agt");
const zbn::SortTags kTags{"zbn_zbntstfn_agent__RWSortedVector", "zbn_zbntstfn_agent__Sample_zbn_zbntstfn_data_t"};
// Nothing below refers to this object; its construction at static initialization registers the
// sortable row type.
const zbn::SortedRowRegistration<Sample_zbn_zbntstfn_data_t> rwDummySample_zbn_zbntstfn_data_t("Sample_zbn_zbntstfn_data_t");
}  // namespace

zbn_zbntstfn_agent::zbn_zbntstfn_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zbn_zbntstfn_base(detail, context, manager) {
  TakeSampleConstructor();
}

zbn_zbntstfn_agent::~zbn_zbntstfn_agent() { TakeSampleDestructor(); }

void zbn_zbntstfn_agent::TakeSampleConstructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  kind_ = zbn::readStatisticsRequestKind(this);
  // The order of this list fixes the indexes used in TakeSample: 0 is the execution group, 1 the
  // message flow and 2 the sub-flow. Reordering it would apply a filter to the wrong level.
  filters_.read(this, {zbn::kExecGroupFilter, zbn::kMsgFlowFilter, zbn::kSubFlowFilter}, false);
  userId_.read(this, &kTrace);
  zbn::switchStatisticsHistoryOn<zbn::ZBN_Broker_Collector>(zbn::ZBNAgent::get(), kKeys, kind_);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntstfn_agent::TakeSampleDestructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntstfn_agent::TakeSample() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  const bool sorting = zbn::sortsStatisticsRows(this, kind_);
  zbn::sampleStatisticsRows<zbn::ZBNAgent, zbn::ZBN_Broker_Collector, Sample_zbn_zbntstfn_data_t, zbn_zbntstfn_agent,
                            zbn_zbntstfn_data_t>(
      zbn::ZBNAgent::get(), this, kKeys, kind_, userId_, sorting, kTags,
      [this](zbn::ZBN_Broker_Collector* broker, zbn_zbntstfn_data_t* row, zbn::brokerDataHandle* iterators, zbn::brokerDataHandle* position) {
        // Nodes need the position argument besides the iterators, and both come from the sampler.
        return broker->getFlowNodeStats(row, iterators, position, kind_.history, userId_.id(), filters_.text(0),
                                        filters_.text(1), filters_.text(2));
      });
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}
