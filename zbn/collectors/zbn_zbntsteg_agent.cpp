/*
 * Produces the execution group statistics rows, sorted or in the order the brokers yield them. The
 * constructor reads the request kind and user identifier and passes the kind to the history
 * switch. TakeSample decides on sorting, then gives the shared sampler a callback that fills a row
 * from a broker.
 */
#include "zbn_zbntsteg_agent.h"

#include "agf/ras1.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/core/agent.h"

namespace {
RAS1_EPB kTrace = RAS1_POINT("zbn05agt", "zbn_zbntsteg_agent");
const zbn::ProbeKeys kKeys("zbn05agt");
const zbn::SortTags kTags{"zbn_zbntsteg_agent__RWSortedVector", "zbn_zbntsteg_agent__Sample_zbn_zbntsteg_data_t"};
// No code below uses this object by name: constructing it at static initialization is what
// registers the sortable row type.
const zbn::SortedRowRegistration<Sample_zbn_zbntsteg_data_t> rwDummySample_zbn_zbntsteg_data_t("Sample_zbn_zbntsteg_data_t");
}  // namespace

zbn_zbntsteg_agent::zbn_zbntsteg_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zbn_zbntsteg_base(detail, context, manager) {
  TakeSampleConstructor();
}

zbn_zbntsteg_agent::~zbn_zbntsteg_agent() { TakeSampleDestructor(); }

void zbn_zbntsteg_agent::TakeSampleConstructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  kind_ = zbn::readStatisticsRequestKind(this);
  userId_.read(this, &kTrace);
  zbn::switchStatisticsHistoryOn<zbn::ZBN_Broker_Collector>(zbn::ZBNAgent::get(), kKeys, kind_);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntsteg_agent::TakeSampleDestructor() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}

void zbn_zbntsteg_agent::TakeSample() {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_ENTRY);
  // This is worked out for each sample from kind_ and the request, not stored at construction.
  const bool sorting = zbn::sortsStatisticsRows(this, kind_);
  zbn::sampleStatisticsRows<zbn::ZBNAgent, zbn::ZBN_Broker_Collector, Sample_zbn_zbntsteg_data_t, zbn_zbntsteg_agent,
                            zbn_zbntsteg_data_t>(
      zbn::ZBNAgent::get(), this, kKeys, kind_, userId_, sorting, kTags,
      [this](zbn::ZBN_Broker_Collector* broker, zbn_zbntsteg_data_t* row, zbn::brokerDataHandle* iterators, zbn::brokerDataHandle*) {
        // The unnamed fourth parameter is part of the sampler's callback shape; this level needs
        // only the iterators.
        return broker->getExecGroupStats(row, iterators, kind_.history, userId_.id());
      });
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Event(&kTrace, __LINE__, RAS1_EVENT_EXIT);
}
