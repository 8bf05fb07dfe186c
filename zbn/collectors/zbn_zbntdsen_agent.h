// The collector of ZBNTDSEN: the neighbours of every selected broker with
// their broker connections.
#pragma once

#include "definition_samples.h"
#include "zbn_zbntdsen.h"

class zbn_zbntdsen_agent : public zbn_zbntdsen_base {
 public:
  zbn_zbntdsen_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntdsen_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  int historical_ = 0;
};
