/*
 * Reports the listeners of one queue manager in two passes over the same row buffer. The status
 * pass hands on a row for each listener it finds and remembers the name; the definition pass then
 * adds a status 0 row for each defined listener whose name was not remembered, so it has to run
 * second. The origin node is looked up once, during construction, and a sample without one returns
 * no rows.
 */
#include "zvx_qmlsstatus_agent.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include "zvx/access/connection_inquiries.h"
#include "zvx/collectors/demand_collector.h"

zvx_qmlsstatus_agent::zvx_qmlsstatus_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmlsstatus_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmlsstatus_agent::~zvx_qmlsstatus_agent() { TakeSampleDestructor(); }

void zvx_qmlsstatus_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmlsstatus_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
}

void zvx_qmlsstatus_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmlsstatus_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  char qmgrName[49];
  zvx::ManagerNameOf(*originNode, qmgrName);
  // The listeners the status pass reported, by name without trailing blanks.
  std::unordered_set<std::string> running;
  // Trims from the full field width, so a name padded with nulls and the same name padded with
  // blanks give one key.
  auto nameOf = [](const zvx_qmlsstatus_data_t& r) {
    size_t length = sizeof r.lsname;
    while (length > 0 && (r.lsname[length - 1] == ' ' || r.lsname[length - 1] == '\0')) --length;
    return std::string(r.lsname, length);
  };
  zvx_qmlsstatus_data_t row{};
  zvx::lsstatusDataHandle statusHandle;
  zvx::SampleDemandRows(
      *this, *originNode, row,
      [&](zvx_qmlsstatus_data_t& r) { return zvx::ZVX_GetListenerStatus(&r, &statusHandle, qmgrName); },
      [&](zvx_qmlsstatus_data_t& r) { running.insert(nameOf(r)); });
  zvx::listenerDataHandle definitionHandle;
  while (zvx::ZVX_GetListenerInfo(&row, &definitionHandle, qmgrName) != 0) {
    if (running.count(nameOf(row)) != 0) continue;
    // The buffer is shared with the status pass, so a status left there must not pass for this
    // listener's.
    row.status = 0;
    AddData(&row, 1);
  }
}

void zvx_qmlsstatus_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmlsstatus_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

int zvx_qmlsstatus_agent::ColumnIsException(char* row, char* column, _IntfOper op, char* value) {
  const auto& fields = *reinterpret_cast<const zvx_qmlsstatus_data_t*>(row);
  // A negative result means the generic-name test does not apply, and the base class then
  // evaluates the term.
  const int generic = zvx::GenericNameTerm(column, "LSNAME", op, value, fields.lsname, sizeof fields.lsname);
  return generic >= 0 ? generic : zvx_qmlsstatus_base::ColumnIsException(row, column, op, value);
}
