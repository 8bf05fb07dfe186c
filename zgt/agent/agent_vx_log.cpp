#include "zgt/agent/agent_vx_log.h"

#include <cstdio>
#include <ctime>

#include "agf/ras1.h"
#include "vx/vxc.h"

namespace zgt {

CMAgentVXLog* Logger = nullptr;

namespace {

constexpr size_t kSlotSize = 120;

// The message texts, one 120-byte slot each (the text and zero bytes).
const char _AgentMessage[CMAgentVXLog::kMessages][kSlotSize] = {
    "ZGTRCA001W The environment variables have not been set from the registry.",
    "ZGTRCA002I Pellam VXSeries Configuration Agent Starting up.  Entry = %X Object = %X Build date/time = %s %s",
    "ZGTRCA003E Connection Failed,  Error=%d, Queue Manager=%s",
    "ZGTRCA004I Successfully Connected to Queue Manager %s",
    "ZGTRCA005E VXSeries Open Failed with Error=%d, Queue Manager=%s, Queue Name=%s, Model Queue=%s",
    "ZGTRCA006E Command Server Input Queue is not open for input on Queue Manager %s",
    "ZGTRCA007W Auto create definition error: [LocalQueueManager] must precede all other definitions",
    "ZGTRCA008W Line ignored: %s",
    "ZGTRCA009W Auto create definition error: unrecognized input",
    "ZGTRCA010I VXSeries message: %s, Queue Manager: %s",
    "ZGTRCA011I Queue manager shutdown detected for Queue Manager %s",
    "ZGTRCA012I Successfully created Queue Manager %s",
    "ZGTRCA013I Successfully started Queue Manager %s",
    "ZGTRCA014I Submitted endvxm command for Queue Manager %s",
    "ZGTRCA015I Successfully deleted Queue Manager %s",
    "ZGTRCA016I Successfully created default resources for Queue Manager %s",
    "ZGTRCA017I Successfully started command server for Queue Manager %s",
    "ZGTRCA018I Successfully started listener for Queue Manager %s",
    "ZGTRCA019I Successfully started trigger monitor for Queue Manager %s",
    "ZGTRCA020I Disconnecting from Queue Manager %s",
    "ZGTRCA021E VX API Error. Operation = %s CC = %#X RC = %#X",
    "ZGTRCA022E Error accessing queue %s  Operation= %s CC = %#X  RC = %#X",
    "ZGTRCA023E Error allocating new storage for %s",
    "ZGTRCA024I Monitoring ended because of event: %s",
    "ZGTRCA025E %s Exception Thrown",
    "ZGTRCA026I Successfully started channel initiator for Queue Manager %s",
    "ZGTRCA027I Connected to remote Queue Manager %s through Queue Manager %s",
    "",
    "",
    "",
    "",
    "ZGTRCA032E There is no configuration file named \"tdm_vx.cfg\" at config directory or that file is empty",
};

RAS1_EPB logPoint = RAS1_POINT("ZGTCVXLG", "CMAgentVXLog::SendMessage");

// Reason codes with a row in the names table: 0 and 2001 to 2339 but these.
bool hasReasonRow(int reason) {
  if (reason == 0) return true;
  if (reason < 2001 || reason > 2339) return false;
  static const int kGaps[] = {2015, 2028, 2032, 2054, 2060, 2064, 2073, 2074, 2081, 2083, 2084, 2088, 2089,
                              2147, 2151, 2200, 2205, 2221, 2240, 2254, 2271, 2272, 2275, 2276, 2298};
  for (int gap : kGaps)
    if (reason == gap) return false;
  return !(reason >= 2164 && reason <= 2172) && !(reason >= 2174 && reason <= 2181) &&
         !(reason >= 2210 && reason <= 2215) && !(reason >= 2228 && reason <= 2231);
}

#define ZGT_REASON(name) {name, #name}
struct ReasonName {
  VXLONG code;
  const char* name;
};
// The names the middleware's public header gives.
const ReasonName kReasonNames[] = {
    ZGT_REASON(VXRC_NONE), ZGT_REASON(VXRC_ALIAS_BASE_Q_TYPE_ERROR), ZGT_REASON(VXRC_ALREADY_CONNECTED),
    ZGT_REASON(VXRC_BACKED_OUT), ZGT_REASON(VXRC_BUFFER_ERROR), ZGT_REASON(VXRC_BUFFER_LENGTH_ERROR),
    ZGT_REASON(VXRC_CHAR_ATTR_LENGTH_ERROR), ZGT_REASON(VXRC_CHAR_ATTRS_TOO_SHORT),
    ZGT_REASON(VXRC_CONNECTION_BROKEN), ZGT_REASON(VXRC_DATA_LENGTH_ERROR), ZGT_REASON(VXRC_DYNAMIC_Q_NAME_ERROR),
    ZGT_REASON(VXRC_GET_INHIBITED), ZGT_REASON(VXRC_HANDLE_NOT_AVAILABLE), ZGT_REASON(VXRC_HCONN_ERROR),
    ZGT_REASON(VXRC_HOBJ_ERROR), ZGT_REASON(VXRC_INT_ATTR_COUNT_ERROR), ZGT_REASON(VXRC_INT_ATTR_COUNT_TOO_SMALL),
    ZGT_REASON(VXRC_INT_ATTRS_ARRAY_ERROR), ZGT_REASON(VXRC_SYNCPOINT_LIMIT_REACHED), ZGT_REASON(VXRC_MD_ERROR),
    ZGT_REASON(VXRC_MISSING_REPLY_TO_Q), ZGT_REASON(VXRC_MSG_TOO_BIG_FOR_Q), ZGT_REASON(VXRC_NO_MSG_AVAILABLE),
    ZGT_REASON(VXRC_NO_MSG_UNDER_CURSOR), ZGT_REASON(VXRC_NOT_AUTHORIZED), ZGT_REASON(VXRC_NOT_OPEN_FOR_BROWSE),
    ZGT_REASON(VXRC_NOT_OPEN_FOR_INPUT), ZGT_REASON(VXRC_NOT_OPEN_FOR_INQUIRE),
    ZGT_REASON(VXRC_NOT_OPEN_FOR_OUTPUT), ZGT_REASON(VXRC_OBJECT_IN_USE), ZGT_REASON(VXRC_OBJECT_TYPE_ERROR),
    ZGT_REASON(VXRC_OD_ERROR), ZGT_REASON(VXRC_OPTION_NOT_VALID_FOR_TYPE), ZGT_REASON(VXRC_OPTIONS_ERROR),
    ZGT_REASON(VXRC_PUT_INHIBITED), ZGT_REASON(VXRC_Q_FULL), ZGT_REASON(VXRC_Q_NOT_EMPTY),
    ZGT_REASON(VXRC_Q_MGR_NAME_ERROR), ZGT_REASON(VXRC_Q_MGR_NOT_AVAILABLE), ZGT_REASON(VXRC_SELECTOR_COUNT_ERROR),
    ZGT_REASON(VXRC_SELECTOR_LIMIT_EXCEEDED), ZGT_REASON(VXRC_SELECTOR_ERROR), ZGT_REASON(VXRC_SELECTOR_NOT_FOR_TYPE),
    ZGT_REASON(VXRC_STORAGE_NOT_AVAILABLE), ZGT_REASON(VXRC_TRUNCATED_MSG_ACCEPTED),
    ZGT_REASON(VXRC_TRUNCATED_MSG_FAILED), ZGT_REASON(VXRC_UNKNOWN_ALIAS_BASE_Q),
    ZGT_REASON(VXRC_UNKNOWN_OBJECT_NAME), ZGT_REASON(VXRC_UNKNOWN_OBJECT_Q_MGR),
    ZGT_REASON(VXRC_UNKNOWN_REMOTE_Q_MGR), ZGT_REASON(VXRC_XMIT_Q_TYPE_ERROR), ZGT_REASON(VXRC_CONTEXT_HANDLE_ERROR),
    ZGT_REASON(VXRC_CONTEXT_NOT_AVAILABLE), ZGT_REASON(VXRC_OBJECT_ALREADY_EXISTS), ZGT_REASON(VXRC_OBJECT_DAMAGED),
    ZGT_REASON(VXRC_RESOURCE_PROBLEM), ZGT_REASON(VXRC_FORMAT_ERROR), ZGT_REASON(VXRC_SOURCE_CCSID_ERROR),
    ZGT_REASON(VXRC_SOURCE_INTEGER_ENC_ERROR), ZGT_REASON(VXRC_TARGET_CCSID_ERROR),
    ZGT_REASON(VXRC_TARGET_INTEGER_ENC_ERROR), ZGT_REASON(VXRC_NOT_CONVERTED), ZGT_REASON(VXRC_Q_MGR_QUIESCING),
    ZGT_REASON(VXRC_Q_MGR_STOPPING), ZGT_REASON(VXRC_PMO_ERROR), ZGT_REASON(VXRC_GMO_ERROR),
    ZGT_REASON(VXRC_CALL_IN_PROGRESS), ZGT_REASON(VXRC_INCOMPLETE_GROUP), ZGT_REASON(VXRC_INCOMPLETE_MSG),
    ZGT_REASON(VXRC_UNEXPECTED_ERROR),
};
#undef ZGT_REASON

const char* reasonName(int reason) {
  if (!hasReasonRow(reason)) return "Unknown";
  for (const ReasonName& row : kReasonNames)
    if (row.code == reason) return row.name;
  return "Unknown";
}

const char* completionName(int completionCode) {
  switch (completionCode) {
    case VXCC_OK: return "VXCC_OK";
    case VXCC_WARNING: return "VXCC_WARNING";
    case VXCC_FAILED: return "VXCC_FAILED";
    case VXCC_UNKNOWN: return "VXCC_UNKNOWN";
    default: return "Unknown";
  }
}

}  // namespace

CMAgentVXLog::CMAgentVXLog() {
  for (int i = 0; i < kMessages; ++i) messages_[i] = _AgentMessage[i];
}

const char* CMAgentVXLog::text(int number) const {
  return number >= 1 && number <= kMessages ? messages_[number - 1] : nullptr;
}

void CMAgentVXLog::LogMessage(int number, ...) const {
  va_list arguments;
  va_start(arguments, number);
  SendMessage(0, number, arguments);
  va_end(arguments);
}

void CMAgentVXLog::LogError(int number, ...) const {
  va_list arguments;
  va_start(arguments, number);
  SendMessage(1, number, arguments);
  va_end(arguments);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void CMAgentVXLog::SendMessage(int, int number, va_list arguments) const {
  const char* format = text(number);
  if (format == nullptr) return;
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char stamp[20];
  size_t n = strftime(stamp, sizeof stamp - 1, "%m/%d/%y %H:%M:%S", &local);
  stamp[n] = ' ';
  stamp[n + 1] = '\0';
  char message[256];
  std::vsnprintf(message, sizeof message, format, arguments);
  RAS1_Printf(&logPoint, __LINE__, "%s %s", stamp, message);
}
#pragma GCC diagnostic pop

char* getVXError(int completionCode, int reason, char* buffer) {
  std::sprintf(buffer, "VX Code=%s(%d), Reason=%s(%d)", completionName(completionCode), completionCode,
               reasonName(reason), reason);
  return buffer;
}

}  // namespace zgt
