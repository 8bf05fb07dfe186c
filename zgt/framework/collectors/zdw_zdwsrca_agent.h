// The collector of the system-command request table.
#pragma once

#include "zdw_zdwsrca.h"

class zdw_zdwsrca_agent : public zdw_zdwsrca_base {
 public:
  zdw_zdwsrca_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                  zgt::CMAgentApplication* application);
  ~zdw_zdwsrca_agent() override;

  void TakeSample() override;

 private:
  // Set-up and tear-down only trace.
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zgt::CMAgentApplication* application_;
  zdw_zdwsrca_data_t row_{};
};
