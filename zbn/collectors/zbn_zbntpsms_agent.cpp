/*
 * Produces the multicast summary rows and, for a historical collection, has the brokers record
 * history while this object lives. The constructor reads the request and switches recording on,
 * TakeSample uses the same request to fetch rows, and the destructor withdraws the recording.
 */
#include "zbn_zbntpsms_agent.h"

#include "agf/ras1.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/core/agent.h"

namespace {
RAS1_EPB kTrace = RAS1_POINT("zbn23agt", "zbn_zbntpsms_agent");
const zbn::ProbeKeys kKeys("zbn23agt");
}  // namespace

zbn_zbntpsms_agent::zbn_zbntpsms_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zbn_zbntpsms_base(detail, context, manager) {
  TakeSampleConstructor();
}

zbn_zbntpsms_agent::~zbn_zbntpsms_agent() { TakeSampleDestructor(); }

void zbn_zbntpsms_agent::TakeSampleConstructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  // The request must be read first, because the test below depends on its history part.
  request_.read(this, zbn::kPubSubSummary);
  if (request_.history.historical != 0)
    zbn::switchHistoryFlagOn<zbn::ZBNAgent>(zbn::ZBNAgent::get(), kKeys, zbn::pubSubFamily<zbn::ZBN_Broker_Collector>());
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntpsms_agent::TakeSampleDestructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  // This runs for every request, historical or not; request_.history tells the helper what this
  // one asked for. Without the call, a finished collection would leave its recording request
  // standing.
  zbn::withdrawHistoryRecording<zbn::ZBNAgent>(zbn::ZBNAgent::get(), kKeys, zbn::pubSubFamily<zbn::ZBN_Broker_Collector>(),
                                              request_.history);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntpsms_agent::TakeSample() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  zbn::samplePubSubRows<zbn::ZBNAgent, zbn::ZBN_Broker_Collector, zbn_zbntpsms_agent, zbn_zbntpsms_data_t>(zbn::ZBNAgent::get(), this,
                                                                                            kKeys, request_);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}
