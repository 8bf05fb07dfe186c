// The collector of ZBNTDFFN: the processing nodes of the flows of every
// selected broker, narrowed by equality filters on the execution group and
// the message flow.
#pragma once

#include "definition_samples.h"
#include "zbn_zbntdffn.h"

class zbn_zbntdffn_agent : public zbn_zbntdffn_base {
 public:
  zbn_zbntdffn_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntdffn_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  int historical_ = 0;
  zbn::DefinitionFilters filters_;
};
