// The collector of ZBNTCOMP: the components self-discovery found on the host.
#pragma once

#include "zbn_zbntcomp.h"

class zbn_zbntcomp_agent : public zbn_zbntcomp_base {
 public:
  zbn_zbntcomp_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntcomp_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();
};
