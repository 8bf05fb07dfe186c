/*
 * Answers a request with the product events that the agent object has kept. TakeSample walks the
 * agent's ring and adds a row for each event; construction and destruction only write trace
 * events, so no position survives between samples.
 */
#include "zbn_zbntprev_agent.h"

#include "agf/ras1.h"
#include "zbn/broker/event_ring.h"
#include "zbn/core/agent.h"

namespace {
RAS1_EPB kTrace = RAS1_POINT("zbn03agt", "zbn_zbntprev_agent");
}

zbn_zbntprev_agent::zbn_zbntprev_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zbn_zbntprev_base(detail, context, manager) {
  TakeSampleConstructor();
}

zbn_zbntprev_agent::~zbn_zbntprev_agent() { TakeSampleDestructor(); }

void zbn_zbntprev_agent::TakeSampleConstructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntprev_agent::TakeSampleDestructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

// Every request gets the agent's product events, whatever its subnodes.
void zbn_zbntprev_agent::TakeSample() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  zbn::ZBNAgent* agent = zbn::ZBNAgent::get();
  // ZBNAgent::get() gives null when there is no agent object of that type, and the sample then
  // ends without rows.
  if (agent != nullptr) {
    zbn_zbntprev_data_t row;
    // A new cursor for each sample starts a walk of its own, which ends when getNextProductEvent
    // returns 0.
    zbn::eventRingCursor cursor;
    while (agent->getNextProductEvent(&row, &cursor.first, &cursor.current) != 0) AddData(&row, 1);
  }
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}
