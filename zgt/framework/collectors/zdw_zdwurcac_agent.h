// The collector of the update-resource request table.
#pragma once

#include "zdw_zdwurcac.h"

class zdw_zdwurcac_agent : public zdw_zdwurcac_base {
 public:
  zdw_zdwurcac_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                  zgt::CMAgentApplication* application);
  ~zdw_zdwurcac_agent() override;

  void TakeSample() override;

 private:
  // Set-up and tear-down only trace.
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zgt::CMAgentApplication* application_;
  zdw_zdwurcac_data_t row_{};
};
