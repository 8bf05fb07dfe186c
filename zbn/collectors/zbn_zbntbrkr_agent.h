// The collector of ZBNTBRKR: one row per monitored broker, its definitions
// refreshed from the broker first.
#pragma once

#include "definition_samples.h"
#include "zbn_zbntbrkr.h"

class zbn_zbntbrkr_agent : public zbn_zbntbrkr_base {
 public:
  zbn_zbntbrkr_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntbrkr_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  int historical_ = 0;
};
