// The collector of ZBNTPSMG: the multicast groups of every execution group, narrowed also by group.
// A historical collection keeps the brokers' samples for history while it lives.
#pragma once

#include "pubsub_samples.h"
#include "zbn_zbntpsmg.h"

class zbn_zbntpsmg_agent : public zbn_zbntpsmg_base {
 public:
  zbn_zbntpsmg_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntpsmg_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zbn::PubSubRequest request_;
};
