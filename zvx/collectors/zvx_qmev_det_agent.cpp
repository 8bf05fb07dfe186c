/*
 * Explains one event as a series of rows. The constructor takes the event id and time from the
 * request's filter terms, and TakeSample picks the source by the id's first letter: currentEvent
 * reads open events, loggedEvent the event log. Both fill the identifying columns and pass the row
 * to eventRows, which adds the event-type row, copies the message into a PCFMessage and leaves the
 * parameter rows to ParseEventDetails. One row object is reused for an event, so the identifying
 * columns stay set while the parameter columns change.
 */
#include "zvx_qmev_det_agent.h"

#include <algorithm>
#include <cstring>

#include "zvx/access/enumerate.h"
#include "zvx/access/field_format.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_frame.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/streams/current_event_reader.h"
#include "zvx/streams/history_readers.h"

namespace {

constexpr char kComponent[] = "zvx_qmev_det_agent";
constexpr int kMsgInvalidIndex = 60;
constexpr int kMsgMissingIndex = 61;
// Bytes of an event's message that the event log keeps.
constexpr int kLoggedMessageMax = 2048;

// Copies a filter's text value (at most size - 1 characters, unpadded).
void copyTerm(char* destination, int size, const FLT1_FILTERINFO& term) {
  // Set first so that a term without a text value leaves an empty string, which TakeSample or
  // loggedEvent then rejects.
  destination[0] = '\0';
  if (term.valueType == FLT1_VALUE_TEXT) zvx::CopyFilterText(destination, size, term);
}

// A row's columns before its event's rows: character columns blank, integers zero.
void clearRow(zvx_qmev_det_data_t& row) {
  // Zero first, then blank: columns of types 3 and 4 are skipped by the loop and keep their zeros.
  std::memset(&row, 0, sizeof row);
  char* bytes = reinterpret_cast<char*>(&row);
  for (const AgfTableColumn& column : zvx_qmev_det_columns) {
    if (column.type != 3 && column.type != 4) std::memset(bytes + column.offset, ' ', static_cast<size_t>(column.length));
  }
}

}  // namespace

int isUTF8Parm(int parameter) {
  switch (parameter) {
    case 2094:
    case 3056:
    case 3152:
    case 3160:
      return 1;
  }
  return 0;
}

zvx_qmev_det_agent::zvx_qmev_det_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_qmev_det_base(detail, context, manager) {
  TakeSampleConstructor();
}

zvx_qmev_det_agent::~zvx_qmev_det_agent() { TakeSampleDestructor(); }

void zvx_qmev_det_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmev_det_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);
  originNode = zvx::ZVX_FindOriginNode(DestinationNode());
  int idTerms = 0;
  ResetFilterInfo();
  FLT1_FILTERINFO* term = nullptr;
  while (GetFilterInfo(&term) == 0) {
    if (std::strcmp(term->column, "EVENT_ID") == 0) {
      ++idTerms;
      copyTerm(eventId, sizeof eventId, *term);
    } else if (std::strcmp(term->column, "EVDAT_TIME") == 0) {
      copyTerm(eventTime, sizeof eventTime, *term);
    }
  }
  // The details are of one event, so several ids cancel each other: terms C1 and C2 make idTerms
  // 2, eventId becomes empty, and TakeSample takes its error branch with message 60 instead of
  // adding rows.
  if (idTerms > 1) eventId[0] = '\0';
}

void zvx_qmev_det_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmev_det_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  if (originNode == nullptr) return;
  if (eventId[0] == 'C') {
    currentEvent();
  } else if (eventId[0] == 'H') {
    loggedEvent();
  } else if (zvx::Logger != nullptr) {
    zvx::Logger->LogError(kMsgInvalidIndex, kComponent, eventId);
  }
}

void zvx_qmev_det_agent::currentEvent() {
  zvx::ZVX_GetCurrentEvents_Data* chain = nullptr;
  char manager[49] = {};
  std::memcpy(manager, originNode->qmname, sizeof originNode->qmname);
  zvx::ZVX_GetCurrentEvents(eventId, manager, &chain, 1, nullptr, 0);
  for (const zvx::ZVX_GetCurrentEvents_Data* record = chain; record != nullptr; record = record->next) {
    zvx_qmev_det_data_t row;
    clearRow(row);
    std::memcpy(row.originnode, originNode->originnode, sizeof row.originnode);
    std::memcpy(row.qmname, record->qmname, sizeof row.qmname);
    std::memcpy(row.host_name, record->host_name, sizeof row.host_name);
    std::memcpy(row.event_id, record->event_id, sizeof row.event_id);
    std::memcpy(row.evdat_time, zvx::kNoTimeStamp, sizeof row.evdat_time);
    eventRows(row, record->event_type, record->msg_bytes, record->msg_length);
  }
  // eventRows reads each record's msg_bytes, so the chain must live until the loop is done.
  zvx::ZVX_FreeData(chain);
}

void zvx_qmev_det_agent::loggedEvent() {
  // A logged event is looked up by id and time together, so a missing time ends the sample before
  // the log is opened.
  if (eventTime[0] == '\0') {
    if (zvx::Logger != nullptr) zvx::Logger->LogError(kMsgMissingIndex, kComponent);
    return;
  }
  auto* log = new zvx::EventHistoryFiles(originNode->originnode, eventId, eventTime, nullptr);
  if (log == nullptr) {
    zvx::LogNoStorage("EventHistoryFiles");
    return;
  }
  for (size_t i = 0; i < log->entries(); ++i) {
    const zvx::EVHRow* logged = log->at(i);
    zvx_qmev_det_data_t row;
    clearRow(row);
    std::memcpy(row.originnode, logged->originnode, sizeof row.originnode);
    std::memcpy(row.qmname, logged->qmname, sizeof row.qmname);
    std::memcpy(row.host_name, logged->host_name, sizeof row.host_name);
    std::memcpy(row.event_id, logged->event_id, sizeof row.event_id);
    std::memcpy(row.evdat_time, logged->evdat_time, sizeof row.evdat_time);
    // The log keeps at most 2048 bytes of the message; a length beyond them is not believed.
    const int length = std::clamp<int>(logged->pcf_length, 0, std::min<int>(kLoggedMessageMax, sizeof logged->pcf_parms));
    // A logged length of 3000 arrives as at most 2048 and a negative one as 0; with a length of 0
    // eventRows stops after the event-type row.
    eventRows(row, logged->event_name, logged->pcf_length != 0 ? logged->pcf_parms : nullptr, length);
  }
  delete log;
}

void zvx_qmev_det_agent::eventRows(zvx_qmev_det_data_t& row, int32_t eventType, const void* bytes, int length) {
  row.parm_name = 0;
  zvx::ZVX_Enumerate(row.parm_value, sizeof row.parm_value, &eventType, sizeof eventType, zvx::kEnumCoded,
                     zvx::kEnumEventDetail, 0, row.parm_type);
  AddData(&row, 1);
  if (bytes == nullptr || length <= 0) return;
  // The buffer has at least header size even for a shorter message, so that the header's parameter
  // count can be read within it.
  zvx::PCFMessage message(std::max<long>(length, zvx::kPCFHeaderLength), zvx::kPCFSizeLimit);
  std::memcpy(message.Address(), bytes, static_cast<size_t>(length));
  // The data length is the bytes copied, not the buffer's size; the walk in ParseEventDetails
  // depends on it to stop before an incomplete parameter.
  message.SetDataLength(length);
  ParseEventDetails(row, message);
}

void zvx_qmev_det_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_qmev_det_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
}
