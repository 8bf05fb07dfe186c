// The collector of ZBNTPSMT: the multicast topics of every execution group, narrowed also by group and topic.
// A historical collection keeps the brokers' samples for history while it lives.
#pragma once

#include "pubsub_samples.h"
#include "zbn_zbntpsmt.h"

class zbn_zbntpsmt_agent : public zbn_zbntpsmt_base {
 public:
  zbn_zbntpsmt_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntpsmt_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zbn::PubSubRequest request_;
};
