/*
 * Produces the broker rows through a shared sampling template. The constructor derives the
 * historical flag from the situation name, and TakeSample turns that flag into sampling rules each
 * time it runs; the destructor hook only traces.
 */
#include "zbn_zbntbrkr_agent.h"

#include "agf/ras1.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/core/agent.h"

namespace {
RAS1_EPB kTrace = RAS1_POINT("zbn00agt", "zbn_zbntbrkr_agent");
const zbn::ProbeKeys kKeys("zbn00agt");
}  // namespace

zbn_zbntbrkr_agent::zbn_zbntbrkr_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zbn_zbntbrkr_base(detail, context, manager) {
  TakeSampleConstructor();
}

zbn_zbntbrkr_agent::~zbn_zbntbrkr_agent() { TakeSampleDestructor(); }

void zbn_zbntbrkr_agent::TakeSampleConstructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  // Decided once per object: later samples reuse this value and do not look at the situation name
  // again.
  historical_ = zbn::isHistoricalCollection(SituationName());
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntbrkr_agent::TakeSampleDestructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntbrkr_agent::TakeSample() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  // The template arguments bind the shared loop to this collector and its row type.
  zbn::sampleBrokerRows<zbn::ZBNAgent, zbn::ZBN_Broker_Collector, zbn_zbntbrkr_agent, zbn_zbntbrkr_data_t>(
      zbn::ZBNAgent::get(), this, kKeys, zbn::sampleRules(historical_));
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}
