/*
 * Produces node attribute rows, narrowed by execution group, message flow and node label. The
 * constructor stores the historical flag and the filters, and TakeSample passes both to a shared
 * template that does the sampling; the destructor hook only traces.
 */
#include "zbn_zbntdfna_agent.h"

#include "agf/ras1.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/core/agent.h"

namespace {
RAS1_EPB kTrace = RAS1_POINT("zbn16agt", "zbn_zbntdfna_agent");
const zbn::ProbeKeys kKeys("zbn16agt");
}  // namespace

zbn_zbntdfna_agent::zbn_zbntdfna_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zbn_zbntdfna_base(detail, context, manager) {
  TakeSampleConstructor();
}

zbn_zbntdfna_agent::~zbn_zbntdfna_agent() { TakeSampleDestructor(); }

void zbn_zbntdfna_agent::TakeSampleConstructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  historical_ = zbn::isHistoricalCollection(SituationName());
  // The filters are later handed over as a whole and not by index, so this order must match what
  // sampleNodeAttributeRows expects.
  filters_.read(this, {zbn::kExecGroupFilter, zbn::kMsgFlowFilter, zbn::kNodeLabelFilter});
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntdfna_agent::TakeSampleDestructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntdfna_agent::TakeSample() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  // Takes the raw historical flag, with no sampleRules call and no row callback at this level.
  zbn::sampleNodeAttributeRows<zbn::ZBNAgent, zbn::ZBN_Broker_Collector, zbn_zbntdfna_agent, zbn_zbntdfna_data_t>(
      zbn::ZBNAgent::get(), this, kKeys, historical_, filters_);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}
