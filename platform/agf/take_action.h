// Take-action commands: the agent's callbacks by command prefix, and the
// running of one command on the calling framework thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "agf/qnagf.h"
#include "agf/wire.h"

namespace agf {

// Runs the command through the callback registered for the longest prefix
// it begins with, as a direct command (table "CLACTRMT") to the node, for the
// authenticated user. A command that no prefix takes goes to the program's
// exported agf_sendCommand(int count, char** words), if it has one. Nothing,
// with the reason in error, when neither takes the command or it failed.
std::optional<wire::ActionResult> runAction(const std::string& node, const std::string& command,
                                            const std::string& user, std::string& error);
// The same, to the subnodes named (none: no destination node).
std::optional<wire::ActionResult> runAction(const std::vector<std::string>& nodes, const std::string& command,
                                            const std::string& user, std::string& error);

// Runs a situation's action command for one row a sample of its request kept,
// routed like runAction. The capsule carries the situation's request, the
// row's number and the request's user; the sample's kept rows (count rows of
// the request's row size) are readable through the request's Data while the
// callback runs. The request must stay open until this returns.
std::optional<wire::ActionResult> runReflexAction(qnagf* request, const std::string& command, int row,
                                                  const char* rows, size_t count, std::string& error);

}  // namespace agf
