/*
 * Produces the neighbour rows of the brokers through the shared definition sampler. Construction
 * decides whether the request is a historical collection, and TakeSample turns that flag into the
 * sampling rules and gives the sampler a callback that asks a broker for a row.
 */
#include "zbn_zbntdsen_agent.h"

#include "agf/ras1.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/core/agent.h"

namespace {
RAS1_EPB kTrace = RAS1_POINT("zbn11agt", "zbn_zbntdsen_agent");
const zbn::ProbeKeys kKeys("zbn11agt");
}  // namespace

zbn_zbntdsen_agent::zbn_zbntdsen_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zbn_zbntdsen_base(detail, context, manager) {
  TakeSampleConstructor();
}

zbn_zbntdsen_agent::~zbn_zbntdsen_agent() { TakeSampleDestructor(); }

void zbn_zbntdsen_agent::TakeSampleConstructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  historical_ = zbn::isHistoricalCollection(SituationName());
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntdsen_agent::TakeSampleDestructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntdsen_agent::TakeSample() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  // DefinitionRefresh::none means that the rows come from what the collector already holds, with
  // no refresh asked for first.
  zbn::sampleDefinitionRows<zbn::ZBNAgent, zbn::ZBN_Broker_Collector, zbn_zbntdsen_agent, zbn_zbntdsen_data_t>(
      zbn::ZBNAgent::get(), this, kKeys, zbn::sampleRules(historical_), zbn::DefinitionRefresh::none,
      [](zbn::ZBN_Broker_Collector* broker, zbn_zbntdsen_data_t* row, zbn::brokerDataHandle* cursor) {
        // The sampler hands in the cursor, so the lambda captures nothing and keeps no position of
        // its own.
        return broker->getNeighborInfo(row, cursor);
      });
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}
