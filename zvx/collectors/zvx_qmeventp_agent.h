// Collector of QMEVENTP, every event as it arrives: the pushed-event
// dispatcher pushes the rows to every open request; a request of a situation
// counts as one of the dispatcher's instances from its opening to its end.
#pragma once

#include "zvx_qmeventp.h"

class zvx_qmeventp_agent : public zvx_qmeventp_base {
 public:
  zvx_qmeventp_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  ~zvx_qmeventp_agent() override;

  void TakeSampleConstructor();
  void TakeSample() override;
  void TakeSampleDestructor();
};
