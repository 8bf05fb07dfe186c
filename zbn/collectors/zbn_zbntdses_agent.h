// The collector of ZBNTDSES: the subscriptions of every topic of every
// selected broker.
#pragma once

#include "definition_samples.h"
#include "zbn_zbntdses.h"

class zbn_zbntdses_agent : public zbn_zbntdses_base {
 public:
  zbn_zbntdses_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntdses_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  int historical_ = 0;
};
