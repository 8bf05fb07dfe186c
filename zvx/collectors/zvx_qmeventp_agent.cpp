/*
 * Keeps the pushed-event dispatcher informed of how many situation requests are open. The
 * constructor adds an instance and the destructor removes it; both ask countsAsInstance, so the
 * count balances as long as its answer is the same at both times.
 */
#include "zvx_qmeventp_agent.h"

#include "zvx/collectors/collector_trace.h"
#include "zvx/streams/pure_events.h"

namespace {

// A request of a situation: a situation name that does not begin with a blank.
bool countsAsInstance(qnagf& request) {
  const char* situation = request.SituationName();
  return zvx::pZVX_PureEvents != nullptr && situation != nullptr && situation[0] != '\0' && situation[0] != ' ';
}

}  // namespace

zvx_qmeventp_agent::zvx_qmeventp_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmeventp_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmeventp_agent::~zvx_qmeventp_agent() { TakeSampleDestructor(); }

void zvx_qmeventp_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmeventp_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  if (countsAsInstance(*this)) zvx::pZVX_PureEvents->AddInstance();
}

// Adds no rows: events reach open requests when the dispatcher pushes them, so there is nothing to
// collect on demand.
void zvx_qmeventp_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmeventp_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
}

void zvx_qmeventp_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmeventp_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
  if (countsAsInstance(*this)) zvx::pZVX_PureEvents->RemoveInstance();
}
