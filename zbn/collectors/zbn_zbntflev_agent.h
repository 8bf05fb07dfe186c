// The collector of ZBNTFLEV: the retained flow events of the selected brokers.
#pragma once

#include "zbn_zbntflev.h"

class zbn_zbntflev_agent : public zbn_zbntflev_base {
 public:
  zbn_zbntflev_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntflev_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();
};
