// The collector of ZBNTDFMF: the message flows of every selected broker,
// narrowed by an equality filter on the execution group and refreshed from
// the broker first.
#pragma once

#include "definition_samples.h"
#include "zbn_zbntdfmf.h"

class zbn_zbntdfmf_agent : public zbn_zbntdfmf_base {
 public:
  zbn_zbntdfmf_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntdfmf_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  int historical_ = 0;
  zbn::DefinitionFilters filters_;
};
