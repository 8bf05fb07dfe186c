/*
 * Turns one statement of the command language into the messages that answer it, and cuts those
 * into reply sets. answerStatement parses the text, runs the resulting command and renders its
 * replies, with early returns for refused and group statements. replySets then takes the
 * TextAnswer and puts a counting header before each run of messages. Numbers in failure messages
 * and headers stand at fixed positions, so a reader can cut them out by offset.
 */
#include "vx/qm/command_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "vx/qm/commands.h"
#include "vx/qm/object_text.h"
#include "vx/qm/script.h"

namespace vx::qm {
namespace {

constexpr size_t kTextStart = 11;  // where the text of a message begins, after its identifier

std::string message(const std::string& id, const std::string& text) {
  std::string m = id;
  // Adds three blanks to an 8-character identifier; one longer than 11 characters would be cut.
  m.resize(kTextStart, ' ');
  return m + text;
}

// Failures that have a message of their own; every other reason gets the general one.
std::string failureMessage(const Statement& st, VXLONG reason) {
  switch (reason) {
    case VXRC_UNKNOWN_OBJECT_NAME:
      // A DISPLAY may carry a generic name such as 'NOTHING.*', so its message names no object.
      if (st.verb == "DISPLAY") return message("VXSM297I", "No objects of that name found.");
      return message("VXSM094I", "Object " + st.name + " not found.");
    case VXRCCF_OBJECT_ALREADY_EXISTS: return message("VXSM095I", "Object " + st.name + " already exists.");
    case VXRC_OBJECT_IN_USE: return message("VXSM101I", "Object " + st.name + " is in use.");
    case VXRC_Q_NOT_EMPTY: return message("VXSM103I", "Queue " + st.name + " is not empty.");
    case VXRCCF_CHL_STATUS_NOT_FOUND: return message("VXSM125I", "Channel " + st.name + " has no status.");
    default: return commandFailedMessage(reason, "");
  }
}

bool isChannelAction(const Statement& st) {
  VXLONG c = st.command.header.Command;
  return c == VXCMD_START_CHANNEL || c == VXCMD_STOP_CHANNEL;
}

}  // namespace

std::string commandFailedMessage(VXLONG reason, const std::string& detail) {
  // The reason stands at positions 46 to 53 as 8 hexadecimal digits.
  std::string m = message("VXSM090E", "Command failed, reason code:");
  // The text ends at position 39 here, so seven blanks are added. Wording longer than 35
  // characters would be cut.
  m.resize(46, ' ');
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(reason));
  m += hex;
  if (!detail.empty()) m += " " + detail;
  return m;
}

TextAnswer answerStatement(QueueManager& qm, const std::string& text, const std::string& user) {
  if (text.size() > kMaxStatementLength)
    return {{commandFailedMessage(VXRC_DATA_LENGTH_ERROR, "Statement longer than 32768 characters.")}, true};
  Statement st;
  std::string error;
  if (!parseStatement(text, st, error)) return {{commandFailedMessage(VXRCCF_CFH_COMMAND_ERROR, error)}, true};
  if (st.group) {
    std::string group = queueSharingGroup(qm);
    if (group.empty()) return {{message("VXS5113I", "Queue manager is not in a queue-sharing group.")}, false};
    return {{message("VXSM409I", "QSGNAME(" + group + ")"), message("VXS9022I", "Command completed.")}, false};
  }
  // selectsNothing skips execution and supplies a failed reply, so a DISPLAY gets the same
  // VXSM297I as one that ran and found nothing.
  std::vector<pcf::Message> replies =
      st.selectsNothing ? std::vector<pcf::Message>{errorReply(st.command.header.Command, VXRC_UNKNOWN_OBJECT_NAME)}
                        : executeCommand(qm, st.command, user);
  // The last reply decides for the whole answer: if it failed, object replies before it are
  // dropped. back() needs at least one reply.
  const pcf::Message& last = replies.back();
  if (last.header.CompCode != VXCC_OK) return {{failureMessage(st, last.header.Reason)}, true};
  TextAnswer answer;
  if (st.verb == "DISPLAY")
    for (const pcf::Message& r : replies) {
      Layout layout = replyLayout(st, r);
      answer.messages.push_back(message(objectMessageId(layout, r), objectText(layout, r)));
    }
  answer.messages.push_back(isChannelAction(st) ? message("VXSM122I", "Channel command accepted.")
                                                : message("VXS9022I", "Command completed."));
  return answer;
}

std::vector<std::string> replySets(const TextAnswer& answer, size_t setSize) {
  const std::vector<std::string>& messages = answer.messages;
  // The header takes one place of a set: with setSize 3, five messages go out as 2, 2 and 1, and
  // the headers count 3, 3 and 2. The floor of 1 keeps the step above zero for an empty answer,
  // which yields no sets.
  const size_t perSet = setSize >= 2 ? setSize - 1 : std::max<size_t>(messages.size(), 1);
  std::vector<std::string> out;
  for (size_t at = 0; at < messages.size(); at += perSet) {
    const size_t count = std::min(perSet, messages.size() - at);
    const bool more = at + count < messages.size();
    // Positions: identifier 0-7, count 17-24, return code 34-41, reason code 51-58.
    char header[96];
    std::snprintf(header, sizeof header, "VXSN205I Messages%8zu Return: %08X Reason: %08X", count + 1,
                  answer.failed ? 8u : 0u, more ? 4u : 0u);
    out.push_back(header);
    out.insert(out.end(), messages.begin() + static_cast<std::ptrdiff_t>(at),
               messages.begin() + static_cast<std::ptrdiff_t>(at + count));
  }
  return out;
}

}  // namespace vx::qm
