// Take-action commands: the agent's callbacks by command prefix, and the
// running of one command on the calling framework thread.
#pragma once

#include <optional>
#include <string>

#include "agf/wire.h"

namespace agf {

// Runs the command through the callback registered for the longest prefix
// it begins with, as a direct command (table "CLACTRMT") to the node, for the
// authenticated user. A command that no prefix takes goes to the program's
// exported agf_sendCommand(int count, char** words), if it has one. Nothing,
// with the reason in error, when neither takes the command or it failed.
std::optional<wire::ActionResult> runAction(const std::string& node, const std::string& command,
                                            const std::string& user, std::string& error);

}  // namespace agf
