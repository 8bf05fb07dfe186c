// Script commands: the text language people and the configuration agent use
// (DEFINE QLOCAL('Q1') MAXDEPTH(100) ...), turned into PCF commands for the command
// core and answered with text. The escape command (38) carries one such command.
#pragma once

#include <string>
#include <vector>

#include "vx/qm/catalog.h"
#include "vx/qm/pcf.h"
#include "vx/qm/queue_manager.h"

namespace vx::qm {

// One statement as parsed: the command for the command core and what its answer needs.
struct Statement {
  pcf::Message command;
  std::string verb;              // DEFINE, ALTER, DELETE, DISPLAY, START or STOP
  Layout layout = Layout::QMgr;  // of the object named
  std::string name;              // the object's name as given, empty for the queue manager
  const char* noun = "";         // the kind of object, in messages
  bool group = false;            // DISPLAY GROUP: answered without the command core
  bool selectsNothing = false;   // a display for a disposition the queue manager has no objects of
};

// Parses one statement (continuations already joined). False with a message on a
// syntax error or an unknown keyword.
bool parseStatement(const std::string& text, Statement& statement, std::string& error);

struct ScriptResult {
  bool ok = true;
  VXLONG reason = 0;
  std::vector<std::string> messages;  // each may hold several lines (one object of a display)
};

// Runs one statement through the command core for the user.
ScriptResult runStatement(QueueManager& qm, const std::string& text, const std::string& user,
                          Durability durability = Durability::EachChange);

// The queue-sharing group the queue manager belongs to; empty when it is in none.
std::string queueSharingGroup(QueueManager& qm);

// The layout of one reply of a display: a queue's by the type the reply carries.
Layout replyLayout(const Statement& statement, const pcf::Message& reply);

// The escape command: integer 1017 = 1, string 3014 = the statement; one text reply per message.
std::vector<pcf::Message> runEscape(QueueManager& qm, const pcf::Message& request, const std::string& user);

}  // namespace vx::qm
