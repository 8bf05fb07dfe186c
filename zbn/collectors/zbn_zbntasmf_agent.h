// The collector of ZBNTASMF: the message-flow accounting samples of every selected broker, one row per sample.
// A historical collection keeps the brokers' samples for history while it lives.
#pragma once

#include "accounting_samples.h"
#include "zbn_zbntasmf.h"

class zbn_zbntasmf_agent : public zbn_zbntasmf_base {
 public:
  zbn_zbntasmf_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntasmf_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zbn::AccountingRequest request_;
};
