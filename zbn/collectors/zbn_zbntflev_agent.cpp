/*
 * Replays the flow events kept in the brokers' rings as rows of the table. The work is in
 * TakeSample, which passes this object to the shared replay routine; construction and destruction
 * only write trace events.
 */
#include "zbn_zbntflev_agent.h"

#include "agf/ras1.h"
#include "event_replay.h"

namespace {
RAS1_EPB kTrace = RAS1_POINT("zbn02agt", "zbn_zbntflev_agent");
}

zbn_zbntflev_agent::zbn_zbntflev_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zbn_zbntflev_base(detail, context, manager) {
  TakeSampleConstructor();
}

zbn_zbntflev_agent::~zbn_zbntflev_agent() { TakeSampleDestructor(); }

void zbn_zbntflev_agent::TakeSampleConstructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntflev_agent::TakeSampleDestructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntflev_agent::TakeSample() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  // The member pointer alone selects which ring is replayed, so its row type must be the one this
  // table takes. The three keys identify the messages of this collector.
  zbn::replayBrokerRings(this, {"zbn02agt.001", "zbn02agt.002", "zbn02agt.003"},
                         &zbn::ZBN_Broker_Collector::getNextFlowEvent);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}
