// The collector of ZBNTPREV: the agent's retained product events.
#pragma once

#include "zbn_zbntprev.h"

class zbn_zbntprev_agent : public zbn_zbntprev_base {
 public:
  zbn_zbntprev_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntprev_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();
};
