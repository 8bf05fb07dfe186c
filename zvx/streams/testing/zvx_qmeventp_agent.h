// A stand-in collector for QMEVENTP, for the dispatcher's tests: a push table
// that samples nothing; a request with a situation name counts as an open
// situation of the pushed-event dispatcher while it exists.
#pragma once

#include "zvx/streams/pure_events.h"
#include "zvx_qmeventp.h"

class zvx_qmeventp_agent : public zvx_qmeventp_base {
 public:
  zvx_qmeventp_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
      : zvx_qmeventp_base(detail, context, manager) {
    const char* situation = SituationName();
    counted_ = zvx::pZVX_PureEvents != nullptr && situation != nullptr && situation[0] != '\0' && situation[0] != ' ';
    if (counted_) zvx::pZVX_PureEvents->AddInstance();
  }
  ~zvx_qmeventp_agent() override {
    if (counted_ && zvx::pZVX_PureEvents != nullptr) zvx::pZVX_PureEvents->RemoveInstance();
  }

  void TakeSample() override {}

 private:
  bool counted_ = false;
};
