/*
 * Runs the life cycle of a collector that has nothing to gather: construction, sampling and
 * destruction each just open a trace for their own trace point. TakeSample returns without adding
 * a row.
 */
#include "zvx_qmactlog_agent.h"

#include "zvx/collectors/collector_trace.h"

zvx_qmactlog_agent::zvx_qmactlog_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmactlog_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmactlog_agent::~zvx_qmactlog_agent() { TakeSampleDestructor(); }

void zvx_qmactlog_agent::TakeSampleConstructor() {
  // The point is static, so one serves all instances of the class.
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmactlog_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

void zvx_qmactlog_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmactlog_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
}

void zvx_qmactlog_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmactlog_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
