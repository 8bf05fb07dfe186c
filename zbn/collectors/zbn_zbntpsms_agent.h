// The collector of ZBNTPSMS: the multicast summaries of every execution group of every selected broker.
// A historical collection keeps the brokers' samples for history while it lives.
#pragma once

#include "pubsub_samples.h"
#include "zbn_zbntpsms.h"

class zbn_zbntpsms_agent : public zbn_zbntpsms_base {
 public:
  zbn_zbntpsms_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntpsms_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zbn::PubSubRequest request_;
};
