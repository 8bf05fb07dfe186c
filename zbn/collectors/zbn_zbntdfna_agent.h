// The collector of ZBNTDFNA: the attributes of one node, named by equality
// filters on the execution group, the message flow and the node label.
#pragma once

#include "definition_samples.h"
#include "zbn_zbntdfna.h"

class zbn_zbntdfna_agent : public zbn_zbntdfna_base {
 public:
  zbn_zbntdfna_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zbn_zbntdfna_agent() override;
  void TakeSample() override;

 private:
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  int historical_ = 0;
  zbn::DefinitionFilters filters_;
};
