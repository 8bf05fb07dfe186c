// The collector of ZBNTSTBR: one statistics row per selected broker, or the
// user statistics that the "STAT_UID" term names.
#pragma once

#include "statistics_samples.h"
#include "zbn_zbntstbr.h"

class zbn_zbntstbr_agent : public zbn_zbntstbr_base {
 public:
  zbn_zbntstbr_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntstbr_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zbn::StatisticsRequestKind kind_;
  zbn::StatisticsUserId userId_;
};
