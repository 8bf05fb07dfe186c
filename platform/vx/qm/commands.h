// The command core: one PCF command in, its replies out. The command server (PCF
// requests on the command queue) and the script processor (script commands, the escape
// command) both run their commands through it.
#pragma once

#include <string>
#include <vector>

#include "vx/qm/pcf.h"
#include "vx/qm/queue_manager.h"

namespace vx::qm {

// Runs the command for the given user and returns its replies: Type 2, the request's
// command, MsgSeqNumber 1..n, Control last on the last one, one reply per object.
// The durability says when a change it makes reaches the disk.
std::vector<pcf::Message> executeCommand(QueueManager& qm, const pcf::Message& request, const std::string& user,
                                         Durability durability = Durability::EachChange);

// One failed reply for a request that could not be run at all.
pcf::Message errorReply(VXLONG command, VXLONG reason);

// True for commands that only read.
bool isInquiry(VXLONG command);

}  // namespace vx::qm
