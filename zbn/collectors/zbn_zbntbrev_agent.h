// The collector of ZBNTBREV: the retained broker events of the selected brokers.
#pragma once

#include "zbn_zbntbrev.h"

class zbn_zbntbrev_agent : public zbn_zbntbrev_base {
 public:
  zbn_zbntbrev_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntbrev_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();
};
