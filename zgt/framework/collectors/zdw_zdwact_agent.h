// The collector of the resource-action request table.
#pragma once

#include "zdw_zdwact.h"

class zdw_zdwact_agent : public zdw_zdwact_base {
 public:
  zdw_zdwact_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                  zgt::CMAgentApplication* application);
  ~zdw_zdwact_agent() override;

  void TakeSample() override;

 private:
  // Set-up and tear-down only trace.
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zgt::CMAgentApplication* application_;
  zdw_zdwact_data_t row_{};
};
