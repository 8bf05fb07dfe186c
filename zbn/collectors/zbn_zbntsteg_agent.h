// The collector of ZBNTSTEG: one statistics row per execution group of every selected broker; rows in name order for historical
// collections and requests of sample type 3, and the user statistics that the
// "STAT_UID" term names.
#pragma once

#include "definition_samples.h"
#include "statistics_samples.h"
#include "zbn_zbntsteg.h"

using Sample_zbn_zbntsteg_data_t = zbn::SortedStatisticsRow<zbn_zbntsteg_data_t, 32751, &zbn_zbntsteg_data_t::uexec_grop>;

class zbn_zbntsteg_agent : public zbn_zbntsteg_base {
 public:
  zbn_zbntsteg_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntsteg_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zbn::StatisticsRequestKind kind_;
  zbn::StatisticsUserId userId_;
};
