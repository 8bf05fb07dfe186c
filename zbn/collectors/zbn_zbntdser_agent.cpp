/*
 * Produces the retained publication rows of the brokers through the shared definition sampler. The
 * constructor stores whether the request is historical, and TakeSample derives the sampling rules
 * from it, names the refresh it needs and supplies the callback that fills a row.
 */
#include "zbn_zbntdser_agent.h"

#include "agf/ras1.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/core/agent.h"

namespace {
RAS1_EPB kTrace = RAS1_POINT("zbn13agt", "zbn_zbntdser_agent");
const zbn::ProbeKeys kKeys("zbn13agt");
}  // namespace

zbn_zbntdser_agent::zbn_zbntdser_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zbn_zbntdser_base(detail, context, manager) {
  TakeSampleConstructor();
}

zbn_zbntdser_agent::~zbn_zbntdser_agent() { TakeSampleDestructor(); }

void zbn_zbntdser_agent::TakeSampleConstructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  historical_ = zbn::isHistoricalCollection(SituationName());
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntdser_agent::TakeSampleDestructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntdser_agent::TakeSample() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  // The refresh argument must match the data that the callback reads: with DefinitionRefresh::none
  // here, the sampler would not be asked to renew the publications before getRetainedPubInfo reads
  // them.
  zbn::sampleDefinitionRows<zbn::ZBNAgent, zbn::ZBN_Broker_Collector, zbn_zbntdser_agent, zbn_zbntdser_data_t>(
      zbn::ZBNAgent::get(), this, kKeys, zbn::sampleRules(historical_), zbn::DefinitionRefresh::retainedPublications,
      [](zbn::ZBN_Broker_Collector* broker, zbn_zbntdser_data_t* row, zbn::brokerDataHandle* cursor) {
        return broker->getRetainedPubInfo(row, cursor);
      });
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}
