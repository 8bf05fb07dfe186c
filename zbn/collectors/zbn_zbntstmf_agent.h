// The collector of ZBNTSTMF: one statistics row per message flow of every selected broker, narrowed by an
// equality filter on the execution group; rows in name order for historical
// collections and requests of sample type 3, and the user statistics that the
// "STAT_UID" term names.
#pragma once

#include "definition_samples.h"
#include "statistics_samples.h"
#include "zbn_zbntstmf.h"

using Sample_zbn_zbntstmf_data_t = zbn::SortedStatisticsRow<zbn_zbntstmf_data_t, 32750, &zbn_zbntstmf_data_t::uexec_grop, &zbn_zbntstmf_data_t::umsg_flow>;

class zbn_zbntstmf_agent : public zbn_zbntstmf_base {
 public:
  zbn_zbntstmf_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntstmf_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zbn::StatisticsRequestKind kind_;
  zbn::DefinitionFilters filters_;
  zbn::StatisticsUserId userId_;
};
