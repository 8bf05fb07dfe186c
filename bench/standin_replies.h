// Replies of the middleware stand-in's own shape for the agent's benchmarks:
// the inquire-queue reply the stand-in's command server answers for a local
// queue with every attribute asked for, built by the stand-in's own code.
#pragma once

#include <memory>
#include <string>

#include "zvx/runtime/pcf_message.h"

namespace bench {

// The reply for one local queue of that name, as received by the agent.
std::unique_ptr<zvx::PCFMessage> StandInQueueReply(const std::string& name);

}  // namespace bench
