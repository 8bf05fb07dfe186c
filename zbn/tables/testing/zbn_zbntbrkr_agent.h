// A stand-in collector of ZBNTBRKR for the binding's own tests: it samples nothing.
#pragma once

#include "zbn_zbntbrkr.h"

class zbn_zbntbrkr_agent : public zbn_zbntbrkr_base {
 public:
  zbn_zbntbrkr_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
      : zbn_zbntbrkr_base(detail, context, manager) {}

  void TakeSample() override {}
};
