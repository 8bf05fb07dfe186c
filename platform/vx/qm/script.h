// Script commands: the text language people and the configuration agent use
// (DEFINE QLOCAL('Q1') MAXDEPTH(100) ...), turned into PCF commands for the command
// core and answered with text. The escape command (38) carries one such command.
#pragma once

#include <string>
#include <vector>

#include "vx/qm/pcf.h"
#include "vx/qm/queue_manager.h"

namespace vx::qm {

// Parses one statement (continuations already joined). False with a message on a
// syntax error or an unknown keyword.
bool parseStatement(const std::string& text, pcf::Message& command, std::string& error);

struct ScriptResult {
  bool ok = true;
  VXLONG reason = 0;
  std::vector<std::string> messages;  // each may hold several lines (one object of a display)
};

// Runs one statement through the command core for the user.
ScriptResult runStatement(QueueManager& qm, const std::string& text, const std::string& user,
                          Durability durability = Durability::EachChange);

// The escape command: integer 1017 = 1, string 3014 = the statement; one text reply per message.
std::vector<pcf::Message> runEscape(QueueManager& qm, const pcf::Message& request, const std::string& user);

}  // namespace vx::qm
