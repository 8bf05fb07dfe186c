// The middleware's node kinds: "ComOrvVXInputNode" and "ComOrvVXOutputNode".
#pragma once

#include "broker/flow/runner.h"

namespace broker {

// Adds the two kinds; the group's queue manager is the default of both.
void addVxKinds(NodeKinds& kinds, const std::string& queueManager);

}  // namespace broker
