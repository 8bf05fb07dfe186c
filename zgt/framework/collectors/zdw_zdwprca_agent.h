// The collector of the properties request table.
#pragma once

#include "zdw_zdwprca.h"

class zdw_zdwprca_agent : public zdw_zdwprca_base {
 public:
  zdw_zdwprca_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                  zgt::CMAgentApplication* application);
  ~zdw_zdwprca_agent() override;

  void TakeSample() override;

 private:
  // Set-up and tear-down only trace.
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zgt::CMAgentApplication* application_;
  zdw_zdwprca_data_t row_{};
};
