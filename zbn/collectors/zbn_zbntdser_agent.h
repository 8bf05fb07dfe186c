// The collector of ZBNTDSER: the retained publications of every topic of
// every selected broker, refreshed from the broker first.
#pragma once

#include "definition_samples.h"
#include "zbn_zbntdser.h"

class zbn_zbntdser_agent : public zbn_zbntdser_base {
 public:
  zbn_zbntdser_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntdser_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  int historical_ = 0;
};
