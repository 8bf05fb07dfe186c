/*
 * Produces rows for message processing nodes, narrowed by execution group and message flow. The
 * constructor stores the historical flag and the two filters; TakeSample gives the shared
 * definition template a callback that fetches rows from a broker with those filters.
 */
#include "zbn_zbntdffn_agent.h"

#include "agf/ras1.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/core/agent.h"

namespace {
RAS1_EPB kTrace = RAS1_POINT("zbn10agt", "zbn_zbntdffn_agent");
const zbn::ProbeKeys kKeys("zbn10agt");
}  // namespace

zbn_zbntdffn_agent::zbn_zbntdffn_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zbn_zbntdffn_base(detail, context, manager) {
  TakeSampleConstructor();
}

zbn_zbntdffn_agent::~zbn_zbntdffn_agent() { TakeSampleDestructor(); }

void zbn_zbntdffn_agent::TakeSampleConstructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  historical_ = zbn::isHistoricalCollection(SituationName());
  // The order fixes the indexes used in TakeSample: text(0) is the execution group and text(1) the
  // message flow. Change both places together.
  filters_.read(this, {zbn::kExecGroupFilter, zbn::kMsgFlowFilter});
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntdffn_agent::TakeSampleDestructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntdffn_agent::TakeSample() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  // DefinitionRefresh::none asks for no refresh before the rows are read.
  zbn::sampleDefinitionRows<zbn::ZBNAgent, zbn::ZBN_Broker_Collector, zbn_zbntdffn_agent, zbn_zbntdffn_data_t>(
      zbn::ZBNAgent::get(), this, kKeys, zbn::sampleRules(historical_), zbn::DefinitionRefresh::none,
      [this](zbn::ZBN_Broker_Collector* broker, zbn_zbntdffn_data_t* row, zbn::brokerDataHandle* cursor) {
        // Reads the filters through the captured this, so they are the values stored at
        // construction.
        return broker->getMsgProcNodeInfo(row, cursor, filters_.text(0), filters_.text(1));
      });
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}
