// The collector of ZBNTPSST: the publish/subscribe statistics of every execution group of every selected broker.
// A historical collection keeps the brokers' samples for history while it lives.
#pragma once

#include "pubsub_samples.h"
#include "zbn_zbntpsst.h"

class zbn_zbntpsst_agent : public zbn_zbntpsst_base {
 public:
  zbn_zbntpsst_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntpsst_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zbn::PubSubRequest request_;
};
