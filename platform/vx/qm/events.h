// Event messages of the queue manager: PCF messages of format "VXEVENT " on the
// event queues, raised by queue depths (performance events), by channel
// instances entering and leaving RUNNING (channel events), and on demand by
// the scenario control "event".
#pragma once

#include <string>
#include <vector>

#include "vx/qm/objects.h"
#include "vx/qm/pcf.h"

namespace vx::qm::events {

inline constexpr const char* kQMgrEventQueue = "SYSTEM.ADMIN.QMGR.EVENT";
inline constexpr const char* kPerformanceEventQueue = "SYSTEM.ADMIN.PERFM.EVENT";
inline constexpr const char* kChannelEventQueue = "SYSTEM.ADMIN.CHANNEL.EVENT";

// Reasons of the events the queue manager raises by itself.
enum : VXLONG {
  kQueueFull = 2053,
  kQueueDepthHigh = 2224,
  kQueueDepthLow = 2225,
  kChannelStarted = 2282,
  kChannelStopped = 2283,
};

// An event: header Type 7, the category of its queue, sequence number 1, last,
// the reason (completion code 2 with a reason, as the header of an event has);
// first parameter 2015 with the queue manager's name unless bare.
pcf::Message newEvent(const std::string& queue, VXLONG reason, const std::string& qmgrName, bool bare = false);

// The message an event becomes: data in this machine's byte order or, with
// otherByteOrder, in the other one (the encoding field says which).
Message eventMessage(const pcf::Message& event, bool otherByteOrder, VXLONG ccsid);

// "event QUEUE REASON [ITEM...]" read into the queue, the event and its byte
// order; VXRC_NONE, or the reason to refuse the scenario with.
VXLONG parseScenario(const std::vector<std::string>& words, const std::string& qmgrName, std::string& queue,
                     pcf::Message& event, bool& otherByteOrder);

// An integer attribute of a definition, or its default.
VXLONG intAttribute(const AttrMap& attributes, VXLONG id, VXLONG defaultValue);
void setIntAttribute(AttrMap& attributes, VXLONG id, VXLONG value);

}  // namespace vx::qm::events
