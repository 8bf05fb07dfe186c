/*
 * Answers an on-demand queue-status request. Construction finds the origin node and reads the
 * request's QNAME term into queueName, deriving nonEmpty from it; TakeSample later passes both to
 * the inquiry through SampleDemandRows. ColumnIsException settles generic QNAME terms and leaves
 * the rest to the base class.
 */
#include "zvx_qmq_qu_st_agent.h"

#include <cstring>

#include "zvx/access/queue_inquiries.h"
#include "zvx/collectors/demand_collector.h"

zvx_qmq_qu_st_agent::zvx_qmq_qu_st_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmq_qu_st_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmq_qu_st_agent::~zvx_qmq_qu_st_agent() { TakeSampleDestructor(); }

void zvx_qmq_qu_st_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_qu_st_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  zvx::NameFilter name{"QNAME", zvx::NameRule::kEqualPlainTerms, queueName, sizeof queueName};
  zvx::ReadDemandFilters(*this, {&name});
  // Follows ReadDemandFilters, which updates the term count. No QNAME term gives terms 0 and
  // nonEmpty 1; one term gives nonEmpty 0, so a queue asked for by name is reported even when
  // empty.
  nonEmpty = name.terms == 0 ? 1 : 0;
}

void zvx_qmq_qu_st_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_qu_st_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  char qmgrName[49];
  zvx::ManagerNameOf(*originNode, qmgrName);
  zvx::AskForEveryObjectWhenEmpty(queueName);
  // Captured by reference in the lambda below, so repeated inquiry calls share one handle.
  zvx::qstatusDataHandle handle;
  zvx_qmq_qu_st_data_t row{};
  zvx::SampleDemandRows(
      *this, *originNode, row,
      [&](zvx_qmq_qu_st_data_t& r) { return zvx::ZVX_GetQueueStatus(&r, &handle, queueName, qmgrName, nonEmpty); },
      [](zvx_qmq_qu_st_data_t&) {});
}

void zvx_qmq_qu_st_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_qu_st_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

int zvx_qmq_qu_st_agent::ColumnIsException(char* row, char* column, _IntfOper op, char* value) {
  const auto& fields = *reinterpret_cast<const zvx_qmq_qu_st_data_t*>(row);
  const int generic = zvx::GenericNameTerm(column, "QNAME", op, value, fields.qname, sizeof fields.qname);
  return generic >= 0 ? generic : zvx_qmq_qu_st_base::ColumnIsException(row, column, op, value);
}
