/*
 * Answers a request for the object handles that application connections hold. Construction
 * resolves the origin node and reads the CONNID filter into connectionId, so both are settled
 * before TakeSample runs. TakeSample hands SampleDemandRows a callback that fetches rows with
 * ZVX_GetConnObj; without an origin node it returns with no rows.
 */
#include "zvx_qmconnobj_agent.h"

#include <cstring>

#include "zvx/access/connection_inquiries.h"
#include "zvx/collectors/demand_collector.h"

zvx_qmconnobj_agent::zvx_qmconnobj_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmconnobj_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmconnobj_agent::~zvx_qmconnobj_agent() { TakeSampleDestructor(); }

void zvx_qmconnobj_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmconnobj_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  zvx::NameFilter name{"CONNID", zvx::NameRule::kEveryTerm, connectionId, sizeof connectionId};
  zvx::ReadDemandFilters(*this, {&name});
}

void zvx_qmconnobj_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmconnobj_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  char qmgrName[49];
  zvx::ManagerNameOf(*originNode, qmgrName);
  zvx::AskForEveryObjectWhenEmpty(connectionId);
  // The callback captures the handle by reference, so repeated calls within one sample share its
  // state. connectionId must be prepared above first, because the callback passes it on unchanged.
  zvx::appconnDataHandle handle;
  zvx_qmconnobj_data_t row{};
  zvx::SampleDemandRows(
      *this, *originNode, row,
      [&](zvx_qmconnobj_data_t& r) { return zvx::ZVX_GetConnObj(&r, &handle, qmgrName, connectionId); },
      [](zvx_qmconnobj_data_t&) {});
}

void zvx_qmconnobj_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmconnobj_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
