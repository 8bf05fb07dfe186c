// The collector of ZBNTDSEA: the access-control entries of every topic of
// every selected broker.
#pragma once

#include "definition_samples.h"
#include "zbn_zbntdsea.h"

class zbn_zbntdsea_agent : public zbn_zbntdsea_base {
 public:
  zbn_zbntdsea_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntdsea_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  int historical_ = 0;
};
