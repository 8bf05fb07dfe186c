/*
 * Produces the broker statistics rows. The constructor reads the kind of request and the user
 * identifier and passes the kind to the history switch, so that recording can be set up before the
 * first sample; TakeSample then gives both values to the shared sampler.
 */
#include "zbn_zbntstbr_agent.h"

#include "agf/ras1.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/core/agent.h"

namespace {
RAS1_EPB kTrace = RAS1_POINT("zbn04agt", "zbn_zbntstbr_agent");
const zbn::ProbeKeys kKeys("zbn04agt");
}  // namespace

zbn_zbntstbr_agent::zbn_zbntstbr_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zbn_zbntstbr_base(detail, context, manager) {
  TakeSampleConstructor();
}

zbn_zbntstbr_agent::~zbn_zbntstbr_agent() { TakeSampleDestructor(); }

void zbn_zbntstbr_agent::TakeSampleConstructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  kind_ = zbn::readStatisticsRequestKind(this);
  userId_.read(this, &kTrace);
  // It needs kind_, so it must stay after readStatisticsRequestKind. The switch is called for all
  // kinds and decides from kind_ what to do.
  zbn::switchStatisticsHistoryOn<zbn::ZBN_Broker_Collector>(zbn::ZBNAgent::get(), kKeys, kind_);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntstbr_agent::TakeSampleDestructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntstbr_agent::TakeSample() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  zbn::sampleBrokerStatisticsRow<zbn::ZBNAgent, zbn::ZBN_Broker_Collector, zbn_zbntstbr_agent, zbn_zbntstbr_data_t>(
      zbn::ZBNAgent::get(), this, kKeys, kind_, userId_);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}
