/*
 * Produces message-flow definition rows, narrowed by execution group. The constructor stores the
 * historical flag and the filter; TakeSample hands the shared definition template the sampling
 * rules, a refresh mode and a callback that fetches rows from a broker.
 */
#include "zbn_zbntdfmf_agent.h"

#include "agf/ras1.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/core/agent.h"

namespace {
RAS1_EPB kTrace = RAS1_POINT("zbn09agt", "zbn_zbntdfmf_agent");
const zbn::ProbeKeys kKeys("zbn09agt");
}  // namespace

zbn_zbntdfmf_agent::zbn_zbntdfmf_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zbn_zbntdfmf_base(detail, context, manager) {
  TakeSampleConstructor();
}

zbn_zbntdfmf_agent::~zbn_zbntdfmf_agent() { TakeSampleDestructor(); }

void zbn_zbntdfmf_agent::TakeSampleConstructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  historical_ = zbn::isHistoricalCollection(SituationName());
  // One filter is read, so index 0 is the only one the callback may use.
  filters_.read(this, {zbn::kExecGroupFilter});
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntdfmf_agent::TakeSampleDestructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntdfmf_agent::TakeSample() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  // DefinitionRefresh::definitions is the mode that has the definitions refreshed ahead of the
  // rows.
  zbn::sampleDefinitionRows<zbn::ZBNAgent, zbn::ZBN_Broker_Collector, zbn_zbntdfmf_agent, zbn_zbntdfmf_data_t>(
      zbn::ZBNAgent::get(), this, kKeys, zbn::sampleRules(historical_), zbn::DefinitionRefresh::definitions,
      [this](zbn::ZBN_Broker_Collector* broker, zbn_zbntdfmf_data_t* row, zbn::brokerDataHandle* cursor) {
        // The template supplies the broker, row and cursor; the callback adds only the execution
        // group text, and its return value goes back to the template unchanged.
        return broker->getMsgFlowInfo(row, cursor, filters_.text(0));
      });
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}
