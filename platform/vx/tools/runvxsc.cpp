// runvxsc NAME: reads script commands from standard input and runs each on the queue
// manager, printing the command and its responses. Lines starting with "*" are
// comments; a line ending in "-" continues on the next line, one ending in "+"
// continues without the next line's leading blanks (vx/tools/script_input.h).
// Exit status 0 when every command ran, 10 when some failed, had a syntax error or
// were too long, 20 when the queue manager could not be reached. All statements go
// over one connection, and the definitions they change are on disk before it ends.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "agf/standard_streams.h"
#include "vx/tools/control.h"
#include "vx/tools/script_input.h"

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  if (argc != 2) {
    std::puts("usage: runvxsc QMgrName");
    return vx::control::kUsage;
  }
  vx::QMgrStanza stanza;
  if (int rc = vx::control::findManaged(argv[1], stanza); rc != vx::control::kOk) return 20;
  vx::QMgrFiles files = vx::filesFor(stanza);
  vx::control::AdminSession session(files, vx::control::AdminSession::Reach::AwaitingStart);
  vx::control::say(vx::msg::kScriptStart, {stanza.name});
  std::puts("");
  int read = 0, failed = 0;
  auto runOne = [&](const std::string& text) -> bool {
    ++read;
    std::printf("%6d : %s\n", read, text.c_str());
    if (text.size() > vx::wire::kMaxAdminText) {
      vx::control::say(vx::msg::kStatementTooLong, {std::to_string(text.size()), std::to_string(vx::wire::kMaxAdminText)});
      ++failed;
      return true;
    }
    VXLONG cc = 0, reason = 0;
    const auto print = [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); };
    if (!session.send(vx::wire::kAdminScript, 1, text, cc, reason, print)) {
      session.sayNotReached(vx::msg::kNoAnswer);
      return false;
    }
    if (cc != VXCC_OK) ++failed;
    return true;
  };
  for (std::string statement; vx::control::nextStatement(std::cin, statement);)
    if (!runOne(statement)) return 20;
  VXLONG cc = 0, reason = 0;
  if (read > 0 && !session.send(vx::wire::kAdminSync, 0, "", cc, reason)) {
    session.sayNotReached(vx::msg::kNoAnswer);
    return 20;
  }
  if (read > 0 && cc != VXCC_OK) {
    vx::control::say(vx::msg::kNotDurable, {std::to_string(reason)});
    return 20;
  }
  vx::control::say(vx::msg::kScriptRead, {std::to_string(read)});
  if (failed == 0) vx::control::say(vx::msg::kScriptAllDone);
  else vx::control::say(vx::msg::kScriptFailures, {std::to_string(failed)});
  return failed == 0 ? 0 : 10;
}
