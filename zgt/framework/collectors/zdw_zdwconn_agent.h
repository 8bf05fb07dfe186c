// The collector of the connection request table.
#pragma once

#include "zdw_zdwconn.h"

class zdw_zdwconn_agent : public zdw_zdwconn_base {
 public:
  zdw_zdwconn_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                  zgt::CMAgentApplication* application);
  ~zdw_zdwconn_agent() override;

  void TakeSample() override;

 private:
  // Set-up and tear-down only trace.
  void TakeSampleConstructor();
  void TakeSampleDestructor();

  zgt::CMAgentApplication* application_;
  zdw_zdwconn_data_t row_{};
};
