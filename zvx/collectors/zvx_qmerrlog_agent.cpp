/*
 * Turns error-log entries into table rows along two paths. A sample asks the shared collector for
 * its kept entries, which come back through reportEvent and join this request with AddData. A new
 * entry goes through the static emitEvent to the table manager instead, with no request object
 * needed. Both paths build the row in setRow, so they show an entry alike.
 */
#include "zvx_qmerrlog_agent.h"

#include <cstring>

#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_columns.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/streams/errlog_collector.h"
#include "zvx/streams/errlog_sample.h"

zvx_qmerrlog_agent::zvx_qmerrlog_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmerrlog_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmerrlog_agent::~zvx_qmerrlog_agent() { TakeSampleDestructor(); }

void zvx_qmerrlog_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmerrlog_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
}

void zvx_qmerrlog_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmerrlog_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  // The pointer is loaded once, so the null test and the call see the same collector. While it is
  // null the sample ends with no rows.
  zvx::ErrLogCollector* collector = zvx::pErrLogCollector.load(std::memory_order_acquire);
  if (collector != nullptr) collector->ReportAll(this);
}

void zvx_qmerrlog_agent::reportEvent(const zvx::ErrorLogSample* sample) {
  zvx_qmerrlog_data_t row;
  setRow(&row, sample);
  AddData(&row, 1);
}

void zvx_qmerrlog_agent::emitEvent(const zvx::ErrorLogSample* sample) {
  zvx_qmerrlog_data_t row;
  setRow(&row, sample);
  zvx_qmerrlog_manager::EventArrived(&row, 1);
}

void zvx_qmerrlog_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmerrlog_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}

void setRow(zvx_qmerrlog_data_t* row, const zvx::ErrorLogSample* sample) {
  // Callers pass an uninitialised row, so clearing it keeps stack bytes out of whatever the copies
  // below leave unwritten.
  std::memset(row, 0, sizeof *row);
  // The node is looked up here because emitEvent is static and has no request whose originNode it
  // could use.
  if (const zvx::ZVX_Originnode_Data* origin = zvx::ZVX_FindOriginNode(nullptr)) {
    zvx::FillOriginColumns(*origin, row->originnode, row->qmname, row->host_name);
  } else {
    std::memset(row->originnode, ' ', sizeof row->originnode);
    std::memset(row->qmname, ' ', sizeof row->qmname);
    std::memset(row->host_name, ' ', sizeof row->host_name);
  }
  sample->copyLogDateTime(row->log_dttm, sizeof row->log_dttm);
  sample->copyMsgId(row->msg_id, sizeof row->msg_id);
  sample->copyuMsgText(row->umsg_text, sizeof row->umsg_text);
  sample->copyuExplan(row->uexplan, sizeof row->uexplan);
  sample->copyuUserAction(row->uuser_act, sizeof row->uuser_act);
  sample->copyMsgText(row->msg_text, sizeof row->msg_text);
  sample->copyExplan(row->explan, sizeof row->explan);
  sample->copyUserAction(row->user_act, sizeof row->user_act);
  sample->copyInvolvedObj(row->inv_obj, sizeof row->inv_obj);
}
