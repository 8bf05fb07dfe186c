// The collector of ZBNTSTFN: one statistics row per monitoring node of every selected broker,
// narrowed by equality filters on the execution group, flow and sub-flow (a
// term's function word is not looked at); rows in name order for historical
// collections and requests of sample type 3, and the user statistics that the
// "STAT_UID" term names.
#pragma once

#include "definition_samples.h"
#include "statistics_samples.h"
#include "zbn_zbntstfn.h"

using Sample_zbn_zbntstfn_data_t = zbn::SortedStatisticsRow<zbn_zbntstfn_data_t, 32749, &zbn_zbntstfn_data_t::uexec_grop, &zbn_zbntstfn_data_t::umsg_flow, &zbn_zbntstfn_data_t::usub_flow, &zbn_zbntstfn_data_t::unode_labl>;

class zbn_zbntstfn_agent : public zbn_zbntstfn_base {
 public:
  zbn_zbntstfn_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntstfn_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zbn::StatisticsRequestKind kind_;
  zbn::DefinitionFilters filters_;
  zbn::StatisticsUserId userId_;
};
