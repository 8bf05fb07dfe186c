/*
 * Maintains one node-status row for the agent and sends it as a heartbeat. Construction records
 * the collector's framework handle in a static, then fills the row from the host, the application
 * and the environment. Each sample restamps that same row and adds it, so values set at
 * construction persist between samples. The work runs inside protected regions that report whether
 * they ran to their end; if one did not, the row is sent again marked offline. That offline path
 * finds its collector through the static handle, not through the object that failed.
 */
#include "zdw_rnodests_agent.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "agf/agf.h"
#include "agf/bss1.h"
#include "agf/ras1.h"
#include "zgt/framework/agent_application.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/protected_region.h"
#include "zgt/framework/snap_hex.h"
#include "zgt/framework/utilities.h"

namespace {

constexpr const char* kUnit = "ZDW00AGT";
// The longest heartbeat whose seconds fit in 32 bits.
constexpr int32_t kMaxHeartbeatMinutes = 35791394;

// Whether a collector has connected in this process: later ones reconnect.
std::atomic<bool> connectedBefore{false};

// Copies text up to its terminator into the column, cut to the width.
void copyText(char* column, size_t width, const char* text) {
  // A null source leaves the column as it was, which during construction means zero bytes. Text as
  // wide as the column or wider fills it with no terminator, so readers must go by the width.
  if (text == nullptr) return;
  std::memcpy(column, text, std::min(width, std::strlen(text)));
}

const char* cellName() {
  const char* name = BSS1_GetEnv("QNAGF_CELL_NAME", nullptr);
  return name != nullptr ? name : "Unknown";
}

}  // namespace

std::atomic<unsigned long> zdw_rnodests_agent::_gtHeartbeat{0};

zdw_rnodests_agent::zdw_rnodests_agent(RequestDetail* detail, ContextInfo* context, TableManager* manager,
                                       zgt::CMAgentApplication* application)
    : zdw_rnodests_base(detail, context, manager), application_(application) {
  TakeSampleConstructor();
}

zdw_rnodests_agent::~zdw_rnodests_agent() { TakeSampleDestructor(); }

void zdw_rnodests_agent::TakeSampleConstructor() {
  ZGT_TRACE_FUNCTION(kUnit, "TakeSampleConstructor", zgt::ZDW_TRACE_PUBLIC);
  // Stored ahead of the protected region, because SetOffline finds its collector through this
  // handle if the region fails.
  _gtHeartbeat = Handle();
  const uint32_t flags = ZGT_TRACE_FLAGS();
  const bool ended = zgt::CMProtectedRegion(kUnit, "TakeSampleConstructor", zgt::CMRegionAbsorbing, [&] {
    const char* server = AGF_GetCurrentHSV();
    if (server == nullptr) server = BSS1_GetEnv("QNAGF_CELL_NAME", nullptr);
    if (server == nullptr) server = "Unknown";
    // The atomic exchange lets exactly one collector see false, even when several are built at
    // once.
    if (!connectedBefore.exchange(true)) {
      ZGT_TRACE_LINE("Agent Successfully Connected to Server %s.", server);
    } else {
      ZGT_TRACE_LINE("Agent Successfully Reconnected to Server %s.", server);
    }

    char host[33] = {};
    DetermineLocalHost(host, sizeof host);
    copyText(row_.node, sizeof row_.node, host);
    if (flags & RAS1_STATE) ZGT_TRACE_LINE("Node name is %s\n", host);
    copyText(row_.nodetype, sizeof row_.nodetype, "V");
    std::memcpy(row_.expirytime, "9               ", sizeof row_.expirytime);
    copyText(row_.online, sizeof row_.online, "  ");
    copyText(row_.o4online, sizeof row_.o4online, "Y");
    copyText(row_.product, sizeof row_.product, application_->getProductCode());
    copyText(row_.version, sizeof row_.version, application_->getVersion());
    copyText(row_.affinities, sizeof row_.affinities, RemoteManagerProductAffinity());
    row_.sampleno = 0;
    copyText(row_.hostinfo, sizeof row_.hostinfo, AGF_GetNodeInfo(""));
    copyText(row_.hostloc, sizeof row_.hostloc, AGF_GetNodeLocation(""));

    char system[33] = {};
    // A zero result and an empty name both count as failure, and SYSNAME then keeps its zero
    // bytes.
    if (BSS1_Info(0, system, sizeof system) == 0 || system[0] == '\0') {
      if (flags & RAS1_ERROR) ZGT_TRACE_LINE("Unable to get system name for this machine!");
    } else {
      copyText(row_.sysname, sizeof row_.sysname, system);
    }

    if (const char* heartbeat = BSS1_GetEnv("QNAGF_HEARTBEAT", nullptr)) {
      // A decimal number as atoi reads it: "5abc" is 5, text without digits 0.
      const int32_t minutes = zgt::CMAtoi(heartbeat);
      if (minutes < 1) {
        if (flags & RAS1_ERROR) ZGT_TRACE_LINE("User defined heartbeat interval %s is invalid, using default.", heartbeat);
      } else {
        // Held at the longest interval whose seconds fit in 32 bits.
        const int32_t held = std::min(minutes, kMaxHeartbeatMinutes);
        // The interval is in seconds. At the limit, 35791394 * 60 = 2147483640, just under the
        // 32-bit maximum of 2147483647; one more minute would exceed it.
        _set_interval(static_cast<long>(held) * 60);
        char text[24];
        const int length = std::snprintf(text, sizeof text, "%s%d", "*INT: ", held);
        // Clears the default text first, so that none of its blanks remain behind a shorter value.
        // A heartbeat of 5 gives "*INT: 5", seven characters followed by zero bytes.
        std::memset(row_.expirytime, 0, sizeof row_.expirytime);
        std::memcpy(row_.expirytime, text, std::min<size_t>(static_cast<size_t>(length), sizeof row_.expirytime));
        if (flags & RAS1_STATE) ZGT_TRACE_LINE("Using user defined heartbeat of %d minutes.", held);
      }
    }
  });
  if (!ended) SetOffline();
}

void zdw_rnodests_agent::TakeSample() {
  ZGT_TRACE_FUNCTION(kUnit, "TakeSample", zgt::ZDW_TRACE_PUBLIC);
  const uint32_t flags = ZGT_TRACE_FLAGS();
  const bool ended = zgt::CMProtectedRegion(kUnit, "TakeSample", zgt::CMRegionAbsorbing, [&] {
    ClearCount();
    char stamp[17] = {};
    AGF_GenerateTimeStamp(stamp, 0);
    std::memcpy(row_.timestamp, stamp, sizeof row_.timestamp);
    // The count starts from 0 at construction, so the first sample carries 1.
    ++row_.sampleno;
    if (flags & RAS1_DUMP) zgt::SnapHex(&row_, sizeof row_, "Adding Data for table RNODESTS", nullptr, nullptr, 0);
    if (flags & RAS1_DETAIL) application_->diagDump();
    AddData(&row_, 1);
  });
  if (!ended) SetOffline();
}

int zdw_rnodests_agent::SetOffline() {
  ZGT_TRACE_FUNCTION(kUnit, "zdw_rnodests_agent::SetOffline", zgt::ZDW_TRACE_PUBLIC);
  // Yields null once the framework no longer knows the handle. Otherwise the collector is held
  // until the Drop below, so any new exit between the two must drop it as well.
  qnagf* use = qnagf::UseHandle(_gtHeartbeat.load());
  if (use == nullptr) return ZGT_TRACE_RESULT(0);
  auto* heartbeat = static_cast<zdw_rnodests_agent*>(use);
  // The mark stays in the stored row, since TakeSample does not set this column again.
  heartbeat->row_.o4online[0] = 'N';
  heartbeat->AddData(&heartbeat->row_, 1);
  const int result = heartbeat->Dispatch();
  heartbeat->Drop();
  return ZGT_TRACE_RESULT(result);
}

void zdw_rnodests_agent::TakeSampleDestructor() {
  ZGT_TRACE_FUNCTION(kUnit, "TakeSampleDestructor", zgt::ZDW_TRACE_PUBLIC);
  ZGT_TRACE_LINE("Agent Disconnected from Server %s.", cellName());
}
