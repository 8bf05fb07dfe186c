// The command server's text front end: one statement in a "VXSTR   " message, its
// answer as reply sets. Each set begins with a header message that gives the set's
// message count and whether another set follows; then one message per object, the
// completion message or the messages of a failure.
#pragma once

#include <string>
#include <vector>

#include "vx/qm/queue_manager.h"

namespace vx::qm {

// Statements longer than this are refused without being read.
inline constexpr size_t kMaxStatementLength = 32768;

struct TextAnswer {
  std::vector<std::string> messages;  // without headers, at least one
  bool failed = false;
};

// The answer to one statement, run for the user.
TextAnswer answerStatement(QueueManager& qm, const std::string& text, const std::string& user);

// The answer's messages as sets of at most setSize messages each (the header included;
// below 2 means one set), each preceded by its header.
std::vector<std::string> replySets(const TextAnswer& answer, size_t setSize);

// The failure message for a reason that no message of its own stands for.
std::string commandFailedMessage(VXLONG reason, const std::string& detail);

}  // namespace vx::qm
