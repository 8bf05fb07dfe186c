// The collector of ZBNTDFEG: the execution groups of every selected broker,
// refreshed from the broker first.
#pragma once

#include "definition_samples.h"
#include "zbn_zbntdfeg.h"

class zbn_zbntdfeg_agent : public zbn_zbntdfeg_base {
 public:
  zbn_zbntdfeg_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntdfeg_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  int historical_ = 0;
};
