// The collector of the get-resource request table.
#pragma once

#include "zdw_zdwgrcac.h"

class zdw_zdwgrcac_agent : public zdw_zdwgrcac_base {
 public:
  zdw_zdwgrcac_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                  zgt::CMAgentApplication* application);
  ~zdw_zdwgrcac_agent() override;

  void TakeSample() override;

 private:
  // Set-up and tear-down only trace.
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zgt::CMAgentApplication* application_;
  zdw_zdwgrcac_data_t row_{};
};
