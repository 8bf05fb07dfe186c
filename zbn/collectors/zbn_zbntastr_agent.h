// The collector of ZBNTASTR: the terminals of the message-flow accounting samples, narrowed also by node and terminal label.
// A historical collection keeps the brokers' samples for history while it lives.
#pragma once

#include "accounting_samples.h"
#include "zbn_zbntastr.h"

class zbn_zbntastr_agent : public zbn_zbntastr_base {
 public:
  zbn_zbntastr_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntastr_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zbn::AccountingRequest request_;
};
