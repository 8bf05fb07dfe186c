/*
 * Constructing the request fills one row with what stays the same for the node, settles the
 * sending interval and logs the connection. A sample then renews only the time stamp and the
 * sample number before it hands the row over. Destruction logs the disconnection and clears
 * VXAGF_Initialized. SetOffline is static and reaches the request through the handle that
 * construction left in _vxHeartbeat, so it has something to send only while such a request exists.
 */
#include "zvx_rnodests_agent.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "agf/agf.h"
#include "agf/bss1.h"
#include "zvx/collectors/collector_trace.h"
#include "zvx/runtime/log.h"
#include "zvx/streams/pure_events.h"

std::atomic<uint32_t> zvx_rnodests_agent::_vxHeartbeat{0};

namespace {

// Whether message 87 has announced the first connection of this process.
std::atomic<bool> connectionLogged{false};

// The server the agent reports to, for message 87.
const char* ServerName() {
  const char* server = AGF_GetCurrentHSV();
  if (server != nullptr && server[0] != '\0') return server;
  server = BSS1_GetEnv("QNAGF_CELL_NAME", nullptr);
  return server != nullptr ? server : "Unknown";
}

// Writes message 87 through the process's log, or through a log of its own
// when the process has none (any more).
void LogServerMessage(const char* state) {
  if (zvx::Logger != nullptr) {
    zvx::Logger->LogMessage(87, state, ServerName());
    return;
  }
  auto log = std::make_unique<zvx::Log>();
  log->LogMessage(87, state, ServerName());
}

// A text column of this row: the text cut to the width, zero bytes behind it.
void CopyText(char* column, size_t width, const char* text) {
  std::memset(column, 0, width);
  // A text as long as the column or longer leaves no zero byte, so readers must go by the width
  // and not look for an end mark.
  if (text != nullptr) std::memcpy(column, text, std::min(std::strlen(text), width));
}

// The leading decimal integer of text as atoi reads it (blanks, a sign, the
// digits up to the first other character; 0 without digits), held within 32
// bits so that a long run of digits cannot wrap.
int32_t LeadingInteger(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  int64_t value = 0;
  while (std::isdigit(static_cast<unsigned char>(*text))) {
    // The cap of 2^32 lies above INT32_MAX, yet ten times it still fits 64 bits.
    // "-99999999999999999999" therefore stops at 4294967296, is negated and is clamped to
    // INT32_MIN.
    value = std::min<int64_t>(value * 10 + (*text - '0'), INT64_C(1) << 32);
    ++text;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

zvx_rnodests_agent::zvx_rnodests_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : zvx_rnodests_base(detail, context, manager), heartbeat{} {
  TakeSampleConstructor();
}

zvx_rnodests_agent::~zvx_rnodests_agent() { TakeSampleDestructor(); }

// Fills the row from zero, so a second call on a live request starts the sample numbers again and
// logs a reconnection.
void zvx_rnodests_agent::TakeSampleConstructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_rnodests_agent::TakeSampleConstructor");
  zvx::CollectorTrace trace(point, __LINE__);

  _vxHeartbeat = static_cast<uint32_t>(Handle());
  // exchange returns the former value, so just one call in the process sees false and logs the
  // first connection.
  LogServerMessage(connectionLogged.exchange(true) ? "Successfully Reconnected to" : "Successfully Connected to");

  std::memset(&heartbeat, 0, sizeof heartbeat);
  // One byte more than the node column: the name keeps its end mark here, and the zeros behind a
  // short name are copied with it.
  char host[33] = {};
  DetermineLocalHost(host, sizeof host);
  std::memcpy(heartbeat.node, host, sizeof heartbeat.node);
  CopyText(heartbeat.nodetype, sizeof heartbeat.nodetype, "V");
  std::memcpy(heartbeat.expirytime, "9               ", sizeof heartbeat.expirytime);
  CopyText(heartbeat.online, sizeof heartbeat.online, "  ");
  CopyText(heartbeat.o4online, sizeof heartbeat.o4online, "Y");
  CopyText(heartbeat.product, sizeof heartbeat.product, "VX");
  CopyText(heartbeat.version, sizeof heartbeat.version, "06.01.01");
  CopyText(heartbeat.affinities, sizeof heartbeat.affinities, RemoteManagerProductAffinity());
  heartbeat.sampleno = 0;
  CopyText(heartbeat.hostinfo, sizeof heartbeat.hostinfo, AGF_GetNodeInfo(""));
  // This column is padded with blanks, unlike those filled by CopyText; a null location leaves it
  // all blank.
  std::memset(heartbeat.hostloc, ' ', sizeof heartbeat.hostloc);
  if (const char* location = AGF_GetNodeLocation("")) {
    std::memcpy(heartbeat.hostloc, location, std::min(std::strlen(location), sizeof heartbeat.hostloc));
  }
  char system[33] = {};
  if (BSS1_Info(BSS1_INFO_SYSTEM_NAME, system, sizeof system) == 0 || system[0] == '\0') {
    // Empties the buffer again, so that text left by a failed call does not reach the row.
    system[0] = '\0';
    if (trace.on(RAS1_ERROR)) RAS1_Printf(&point, __LINE__, "Unable to get system name for this machine!");
  }
  CopyText(heartbeat.sysname, sizeof heartbeat.sysname, system);

  if (const char* setting = BSS1_GetEnv("QNAGF_HEARTBEAT", nullptr)) {
    const int32_t minutes = LeadingInteger(setting);
    if (minutes > 0) {
      // A larger value is held at the longest interval that 32-bit seconds can carry.
      const int32_t held = std::min(minutes, zvx::kMaxHeartbeatMinutes);
      // At the upper limit this is 35791394 * 60 = 2147483640, just 7 below INT32_MAX.
      _set_interval(static_cast<long>(held) * 60);
      char text[24];
      const int length = std::snprintf(text, sizeof text, "%s%d", "*INT: ", held);
      // The end mark is copied too, and the blanks of the default stay behind it: 15 minutes gives
      // "*INT: 15", a zero byte and seven blanks.
      std::memcpy(heartbeat.expirytime, text, std::min<size_t>(length + 1, sizeof heartbeat.expirytime));
      if (trace.on(RAS1_STATE)) RAS1_Printf(&point, __LINE__, "Using user defined heartbeat of %d minutes.", held);
    } else if (trace.on(RAS1_ERROR)) {
      RAS1_Printf(&point, __LINE__, "User defined heartbeat interval %s is invalid, using default.", setting);
    }
  }

  VXAGF_Initialized = 1;
  if (zvx::pZVX_PureEvents != nullptr) zvx::pZVX_PureEvents->SetInitWaitTime(0);
}

void zvx_rnodests_agent::TakeSample() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_rnodests_agent::TakeSample");
  zvx::CollectorTrace trace(point, __LINE__);
  // Drops the row of the sample before, so that AddData leaves exactly one.
  ClearCount();
  AGF_GenerateTimeStamp(heartbeat.timestamp, 0);
  heartbeat.sampleno += 1;
  // The precision bounds the print, as the column itself need not hold an end mark.
  if (trace.detail()) RAS1_Printf(&point, __LINE__, "ZVX Agent version=%.12s", heartbeat.version);
  AddData(&heartbeat, 1);
}

void zvx_rnodests_agent::TakeSampleDestructor() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_rnodests_agent::TakeSampleDestructor");
  zvx::CollectorTrace trace(point, __LINE__);
  LogServerMessage("Disconnected from");
  VXAGF_Initialized = 0;
  if (zvx::pZVX_PureEvents != nullptr) zvx::pZVX_PureEvents->UnSetInitWaitTime();
}

int32_t zvx_rnodests_agent::SetOffline() {
  static RAS1_EPB point = RAS1_POINT(nullptr, "zvx_rnodests_agent::SetOffline");
  zvx::CollectorTrace trace(point, __LINE__);
  qnagf* use = qnagf::UseHandle(_vxHeartbeat);
  if (use == nullptr) {
    if (zvx::Logger != nullptr) zvx::Logger->LogError(101);
    return 0;
  }
  auto* request = static_cast<zvx_rnodests_agent*>(use);
  // The bytes behind the first are already zero, so the column reads "N". Number and time stamp
  // stay those of the last sample.
  request->heartbeat.o4online[0] = 'N';
  request->AddData(&request->heartbeat, 1);
  const int32_t result = request->Dispatch();
  request->Drop();
  return result;
}
