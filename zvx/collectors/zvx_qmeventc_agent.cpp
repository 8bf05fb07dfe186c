/*
 * Lists the open events as rows. CurrentEventSource adapts ZVX_GetCurrentEvents to the lock,
 * first, next, fill and end operations it offers to SampleList, with cursor carried from one call
 * to the next. TakeSample sets the origin column once, and fill writes the event columns from the
 * current record. An absent origin node ends the sample before any lock is requested.
 */
#include "zvx_qmeventc_agent.h"

#include <cstring>

#include "zvx/access/field_format.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_columns.h"
#include "zvx/collectors/collector_frame.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/collectors/statistics_walk.h"
#include "zvx/streams/current_event_reader.h"

namespace {

// The platform whose events carry a system name.
constexpr int32_t kPlatformWithSystemName = 1;
constexpr char kRemoteHost[] = "REMOTE";

// The open events through ZVX_GetCurrentEvents, modes 1, 2 and 3.
struct CurrentEventSource {
  const zvx::ZVX_Originnode_Data& origin;
  char* managerName;
  zvx::ZVX_GetCurrentEvents_Data* record = nullptr;
  void* cursor = nullptr;

  bool lock() { return zvx::LockResources(); }
  void unlock() { zvx::UnlockResources(); }
  // Mode 1 starts the walk and mode 2 continues it; a null record afterwards means there is no
  // event to fill a row from.
  bool step(int mode) {
    zvx::ZVX_GetCurrentEvents("", managerName, &record, 0, &cursor, mode);
    return record != nullptr;
  }
  bool first() { return step(1); }
  bool next() { return step(2); }
  // Mode 3 ends the walk using the same cursor, so it belongs after the last step.
  void end() { zvx::ZVX_GetCurrentEvents("", managerName, &record, 0, &cursor, 3); }
  void fill(zvx_qmeventc_data_t& row) const {
    std::memcpy(row.qmname, record->qmname, sizeof row.qmname);
    std::memcpy(row.host_name, record->host_name, sizeof row.host_name);
    std::memcpy(row.event_id, record->event_id, sizeof row.event_id);
    // Each branch writes the whole column, so a reused row keeps no system name from the previous
    // event.
    if (origin.platform == kPlatformWithSystemName) {
      std::memcpy(row.sys_name, record->sys_name, sizeof row.sys_name);
    } else {
      std::memset(row.sys_name, ' ', sizeof row.sys_name);
    }
    row.event_name = record->event_type;
    char stamp[zvx::kTimeStampLength + 1] = {};
    // The record's date and time are copied by field width into zeroed arrays, so the bytes after
    // them act as terminators.
    char date[9] = {}, time[9] = {};
    std::memcpy(date, record->put_date, sizeof record->put_date);
    std::memcpy(time, record->put_time, sizeof record->put_time);
    zvx::ZVX_FormatDateTime(stamp, 1, date, time, nullptr);
    std::memcpy(row.evdat_time, stamp, sizeof row.evdat_time);
    std::memcpy(row.ev_resrc, record->resource_name, sizeof row.ev_resrc);
    std::memcpy(row.orig_qmgr, record->event_qmname, sizeof row.orig_qmgr);
    // An event that names another queue manager came from elsewhere.
    if (std::memcmp(record->event_qmname, record->qmname, sizeof record->qmname) == 0) {
      std::memcpy(row.orig_host, record->host_name, sizeof row.orig_host);
    } else {
      // Blanks come first because the text is copied without its terminator: the six letters of
      // REMOTE are followed by blanks to the column's end.
      std::memset(row.orig_host, ' ', sizeof row.orig_host);
      std::memcpy(row.orig_host, kRemoteHost, sizeof kRemoteHost - 1);
    }
    row.evap_type = record->appl_type;
    std::memcpy(row.evap_name, record->appl_name, sizeof row.evap_name);
    row.event_qual = record->reason_qualifier;
  }
};

}  // namespace

zvx_qmeventc_agent::zvx_qmeventc_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmeventc_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmeventc_agent::~zvx_qmeventc_agent() { TakeSampleDestructor(); }

void zvx_qmeventc_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmeventc_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
}

void zvx_qmeventc_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmeventc_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  // source keeps a pointer to manager.text, so manager has to outlive the sampling below.
  zvx::ManagerName manager(originNode->qmname);
  zvx_qmeventc_data_t row;
  std::memset(&row, 0, sizeof row);
  std::memcpy(row.originnode, originNode->originnode, sizeof row.originnode);
  CurrentEventSource source{*originNode, manager.text};
  zvx::SampleList(*this, row, source, zvx::RowLimits{});
}

void zvx_qmeventc_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmeventc_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
