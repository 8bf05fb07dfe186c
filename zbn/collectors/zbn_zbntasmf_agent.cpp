/*
 * Collects accounting rows at the message-flow level. Construction reads the request into request_
 * and, if it is historical, switches history recording on for the accounting family. TakeSample
 * passes the same request_ to the shared sampling template, and destruction passes its history
 * part to the call that withdraws the recording, so the object's lifetime brackets the recording
 * it asked for.
 */
#include "zbn_zbntasmf_agent.h"

#include "agf/ras1.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/core/agent.h"

namespace {
RAS1_EPB kTrace = RAS1_POINT("zbn18agt", "zbn_zbntasmf_agent");
const zbn::ProbeKeys kKeys("zbn18agt");
}  // namespace

zbn_zbntasmf_agent::zbn_zbntasmf_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zbn_zbntasmf_base(detail, context, manager) {
  TakeSampleConstructor();
}

zbn_zbntasmf_agent::~zbn_zbntasmf_agent() { TakeSampleDestructor(); }

void zbn_zbntasmf_agent::TakeSampleConstructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  request_.read(this, zbn::kAccountingFlows);
  // The flag is filled by the read above, so the test cannot move ahead of it.
  if (request_.history.historical != 0)
    zbn::switchHistoryFlagOn<zbn::ZBNAgent>(zbn::ZBNAgent::get(), kKeys, zbn::accountingFamily<zbn::ZBN_Broker_Collector>());
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntasmf_agent::TakeSampleDestructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  // Runs whether or not the request was historical; request_.history is passed along, so it must
  // still hold what the constructor read.
  zbn::withdrawHistoryRecording<zbn::ZBNAgent>(zbn::ZBNAgent::get(), kKeys, zbn::accountingFamily<zbn::ZBN_Broker_Collector>(),
                                              request_.history);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntasmf_agent::TakeSample() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  zbn::sampleAccountingRows<zbn::ZBNAgent, zbn::ZBN_Broker_Collector, zbn_zbntasmf_agent, zbn_zbntasmf_data_t>(zbn::ZBNAgent::get(), this,
                                                                                            kKeys, request_);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}
