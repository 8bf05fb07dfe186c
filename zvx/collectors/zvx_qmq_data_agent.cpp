/*
 * Delivers one row per queue from an on-demand inquiry. Construction turns the request's terms
 * into two members, queueName and nonEmpty, which TakeSample passes to each inquiry call; a second
 * callback then converts the description before the row is delivered. ColumnIsException settles
 * generic QNAME terms for the finished rows.
 */
#include "zvx_qmq_data_agent.h"

#include <cstring>

#include "zvx/access/queue_inquiries.h"
#include "zvx/collectors/demand_collector.h"

zvx_qmq_data_agent::zvx_qmq_data_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmq_data_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmq_data_agent::~zvx_qmq_data_agent() { TakeSampleDestructor(); }

void zvx_qmq_data_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_data_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  zvx::NameFilter name{"QNAME", zvx::NameRule::kEqualPlainTerms, queueName, sizeof queueName};
  zvx::ReadDemandFilters(*this, {&name}, [this](const FLT1_FILTERINFO& term) {
    if (std::strcmp(term.column, "QCURDEP") != 0) return;
    // Equality with a nonzero depth can hold only for a queue with messages: QCURDEP = 5 sets
    // nonEmpty, while QCURDEP = 0 leaves it 0, since the wanted queues are the empty ones.
    if (term.compare == INTF_GE || term.compare == INTF_GT || (term.compare == INTF_EQ && zvx::FilterInteger(term) != 0))
      nonEmpty = 1;
  });
}

void zvx_qmq_data_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_data_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  char qmgrName[49];
  zvx::ManagerNameOf(*originNode, qmgrName);
  zvx::AskForEveryObjectWhenEmpty(queueName);
  zvx::qinfoDataHandle handle;
  zvx_qmq_data_data_t row{};
  zvx::SampleDemandRows(
      *this, *originNode, row,
      [&](zvx_qmq_data_data_t& r) { return zvx::ZVX_GetQueueInfo(&r, &handle, queueName, qmgrName, nonEmpty, 0); },
      [&](zvx_qmq_data_data_t& r) {
        // The inquiry leaves the description in uqdesc, which is also the target of the
        // conversion, so the source is copied aside first; otherwise the conversion could
        // overwrite bytes it has yet to read.
        char description[sizeof r.uqdesc];
        std::memcpy(description, r.uqdesc, sizeof description);
        zvx::FillUtf8Cut(r.uqdesc, sizeof r.uqdesc, description, sizeof description, originNode->ccsid, trace);
      });
}

void zvx_qmq_data_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmq_data_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

int zvx_qmq_data_agent::ColumnIsException(char* row, char* column, _IntfOper op, char* value) {
  const auto& fields = *reinterpret_cast<const zvx_qmq_data_data_t*>(row);
  const int generic = zvx::GenericNameTerm(column, "QNAME", op, value, fields.qname, sizeof fields.qname);
  return generic >= 0 ? generic : zvx_qmq_data_base::ColumnIsException(row, column, op, value);
}
