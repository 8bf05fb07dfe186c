// The collector of ZBNTSTSF: one statistics row per sub-flow of every selected broker, narrowed by
// equality filters on the execution group and flow; rows in name order for historical
// collections and requests of sample type 3, and the user statistics that the
// "STAT_UID" term names.
#pragma once

#include "definition_samples.h"
#include "statistics_samples.h"
#include "zbn_zbntstsf.h"

using Sample_zbn_zbntstsf_data_t = zbn::SortedStatisticsRow<zbn_zbntstsf_data_t, 32747, &zbn_zbntstsf_data_t::uexec_grop, &zbn_zbntstsf_data_t::umsg_flow, &zbn_zbntstsf_data_t::usub_flow>;

class zbn_zbntstsf_agent : public zbn_zbntstsf_base {
 public:
  zbn_zbntstsf_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntstsf_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zbn::StatisticsRequestKind kind_;
  zbn::DefinitionFilters filters_;
  zbn::StatisticsUserId userId_;
};
