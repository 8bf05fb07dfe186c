// strvxcsv NAME: starts the command server of a running queue manager, which then
// answers PCF commands on "SYSTEM.ADMIN.COMMAND.QUEUE". endvxcsv NAME ends it. A
// queue manager that is starting is waited for; one that is ending is not active
// to either (its end stops the command server).
#include <cstdio>
#include <cstring>
#include <string>

#include "agf/standard_streams.h"
#include "vx/tools/control.h"

namespace {

// The name may come with blanks around it; the command line "strvxcsv '  NAME'" is usual.
std::string trimmed(const char* text) {
  std::string s = text;
  size_t first = s.find_first_not_of(' '), last = s.find_last_not_of(' ');
  return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  const bool end = std::strstr(argv[0], "endvxcsv") != nullptr;
  std::string name;
  for (int i = 1; i < argc; ++i)
    if (!trimmed(argv[i]).empty()) {
      if (!name.empty()) name.clear(), i = argc;
      else name = trimmed(argv[i]);
    }
  if (name.empty()) {
    std::printf("usage: %s QMgrName\n", end ? "endvxcsv" : "strvxcsv");
    return vx::control::kUsage;
  }
  vx::QMgrStanza stanza;
  if (int rc = vx::control::findManaged(name, stanza); rc != vx::control::kOk) return rc;
  VXLONG cc = 0, reason = 0;
  const vx::QMgrFiles files = vx::filesFor(stanza);
  vx::control::AdminSession session(files, vx::control::AdminSession::Reach::AwaitingStart);
  if (!session.send(end ? vx::wire::kAdminStopCommandServer : vx::wire::kAdminStartCommandServer, 0, "", cc, reason))
    return session.sayNotReached();
  if (cc != VXCC_OK && vx::control::endingReason(reason)) {
    vx::control::say(vx::msg::kNotActive);
    return vx::control::kNotAvailable;
  }
  if (end) {
    if (cc != VXCC_OK) {
      vx::control::say(vx::msg::kCommandServerNotRunning, {stanza.name});
      return vx::control::kFailed;
    }
    vx::control::say(vx::msg::kCommandServerEnded, {stanza.name});
    return vx::control::kOk;
  }
  if (cc != VXCC_OK) {
    vx::control::say(vx::msg::kCommandServerNotStarted, {stanza.name, std::to_string(reason)});
    return vx::control::kFailed;
  }
  vx::control::say(vx::msg::kCommandServerStarted, {stanza.name});
  return vx::control::kOk;
}
