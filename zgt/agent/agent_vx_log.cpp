/*
 * Formats the agent's numbered messages and writes them to the trace log. LogMessage and LogError
 * only collect their arguments; SendMessage looks up the text by number, puts the time in front
 * and prints the line. The number selects the format string, so callers must pass arguments of
 * exactly the types and order that text asks for. getVXError stands apart and builds a readable
 * text from a completion code and a reason.
 */
#include "zgt/agent/agent_vx_log.h"

#include <cstdio>
#include <ctime>

#include "agf/ras1.h"
#include "vx/vxc.h"
#include "zgt/agent/vx_reason_names.h"

namespace zgt {

CMAgentVXLog* Logger = nullptr;

namespace {

// The position in the table is the message number minus one, so the empty slots for 28 to 31 must
// stay to keep message 32 in its place. A text with its terminating zero has to fit the slot.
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

// Codes without a name become "Unknown", since a null pointer must not reach the %s in getVXError.
const char* reasonName(int reason) {
  const char* name = VXReasonName(reason);
  return name != nullptr ? name : "Unknown";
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

// Stores only pointers into the constant table, so the object owns no text and has nothing to
// free.
CMAgentVXLog::CMAgentVXLog() {
  for (int i = 0; i < kMessages; ++i) messages_[i] = _AgentMessage[i];
}

// Numbers 28 to 31 give an empty string and not null, so SendMessage still writes a line for them
// with the time alone.
const char* CMAgentVXLog::text(int number) const {
  return number >= 1 && number <= kMessages ? messages_[number - 1] : nullptr;
}

// The argument list is opened and closed here; SendMessage uses it up in a single formatting call.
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
  // Fills a local structure instead of the shared one of localtime, so threads logging at once do
  // not disturb each other.
  localtime_r(&now, &local);
  char stamp[20];
  // The stamp takes 17 characters, such as "01/31/24 08:05:09". The blank goes to index 17 and the
  // zero to index 18, inside the 20 bytes; together with the blank in the print format this makes
  // two blanks before the text.
  size_t n = strftime(stamp, sizeof stamp - 1, "%m/%d/%y %H:%M:%S", &local);
  stamp[n] = ' ';
  stamp[n + 1] = '\0';
  char message[256];
  // The message is formatted first and printed through a fixed "%s %s", so percent signs in
  // inserted values are not taken as format directives.
  std::vsnprintf(message, sizeof message, format, arguments);
  RAS1_Printf(&logPoint, __LINE__, "%s %s", stamp, message);
}
#pragma GCC diagnostic pop

// Both codes also appear as numbers, so a value shown as "Unknown" can still be identified.
char* getVXError(int completionCode, int reason, char* buffer) {
  std::sprintf(buffer, "VX Code=%s(%d), Reason=%s(%d)", completionName(completionCode), completionCode,
               reasonName(reason), reason);
  return buffer;
}

}  // namespace zgt
