// The collector of ZBNTASND: the nodes of the message-flow accounting samples, narrowed also by node label.
// A historical collection keeps the brokers' samples for history while it lives.
#pragma once

#include "accounting_samples.h"
#include "zbn_zbntasnd.h"

class zbn_zbntasnd_agent : public zbn_zbntasnd_base {
 public:
  zbn_zbntasnd_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntasnd_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zbn::AccountingRequest request_;
};
