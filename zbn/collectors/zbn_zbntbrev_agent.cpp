/*
 * Answers a sample by replaying broker events through a shared helper. The class adds no state of
 * its own, so the constructor and destructor hooks only trace and the whole request is served
 * inside TakeSample.
 */
#include "zbn_zbntbrev_agent.h"

#include "agf/ras1.h"
#include "event_replay.h"

namespace {
RAS1_EPB kTrace = RAS1_POINT("zbn01agt", "zbn_zbntbrev_agent");
}

zbn_zbntbrev_agent::zbn_zbntbrev_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zbn_zbntbrev_base(detail, context, manager) {
  TakeSampleConstructor();
}

zbn_zbntbrev_agent::~zbn_zbntbrev_agent() { TakeSampleDestructor(); }

void zbn_zbntbrev_agent::TakeSampleConstructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntbrev_agent::TakeSampleDestructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntbrev_agent::TakeSample() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  // The member pointer selects getNextBrokerEvent as the reader the shared replay uses. The three
  // keys carry the same prefix as this collector's trace point.
  zbn::replayBrokerRings(this, {"zbn01agt.001", "zbn01agt.002", "zbn01agt.003"},
                         &zbn::ZBN_Broker_Collector::getNextBrokerEvent);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}
