// The collector of ZBNTASTH: the threads of the message-flow accounting samples, narrowed also by thread number.
// A historical collection keeps the brokers' samples for history while it lives.
#pragma once

#include "accounting_samples.h"
#include "zbn_zbntasth.h"

class zbn_zbntasth_agent : public zbn_zbntasth_base {
 public:
  zbn_zbntasth_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntasth_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zbn::AccountingRequest request_;
};
