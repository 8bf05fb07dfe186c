/*
 * Collects connection rows on demand. Construction only resolves the origin node; TakeSample sets
 * up a manager name, an inquiry handle and a blank row, then lets SampleDemandRows drive the
 * inquiry through a callback. The node must be found first, since the name is derived from it.
 */
#include "zvx_qmconnapp_agent.h"

#include <cstring>

#include "zvx/access/connection_inquiries.h"
#include "zvx/collectors/demand_collector.h"

zvx_qmconnapp_agent::zvx_qmconnapp_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmconnapp_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmconnapp_agent::~zvx_qmconnapp_agent() { TakeSampleDestructor(); }

void zvx_qmconnapp_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmconnapp_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
}

void zvx_qmconnapp_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmconnapp_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  char qmgrName[49];
  zvx::ManagerNameOf(*originNode, qmgrName);
  // Declared outside the callback so that the same handle serves every call of it during this
  // sample.
  zvx::appconnDataHandle handle;
  zvx_qmconnapp_data_t row{};
  // The first callback fetches into the row and returns the inquiry's result to the helper. The
  // second is empty because this table has nothing to add to a row. Both run only within this
  // call, as the first refers to locals.
  zvx::SampleDemandRows(
      *this, *originNode, row, [&](zvx_qmconnapp_data_t& r) { return zvx::ZVX_GetConnApp(&r, &handle, qmgrName); },
      [](zvx_qmconnapp_data_t&) {});
}

void zvx_qmconnapp_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmconnapp_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
