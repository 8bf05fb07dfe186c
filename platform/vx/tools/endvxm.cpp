// endvxm [-c|-i|-p] [-w] NAME: ends a queue manager. -c controlled (the default: new
// connections are refused, it ends when the last application has disconnected), -i
// immediate, -p preemptive; -w waits for a controlled end. -i and -p always wait. A
// preemptive end also takes down a queue manager that runs but does not answer.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "vx/tools/control.h"

int main(int argc, char** argv) {
  vx::wire::StopMode mode = vx::wire::kStopControlled;
  bool wait = false;
  std::string name;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-c") mode = vx::wire::kStopControlled;
    else if (a == "-i") mode = vx::wire::kStopImmediate;
    else if (a == "-p") mode = vx::wire::kStopPreemptive;
    else if (a == "-w") wait = true;
    else if (a[0] == '-' || !name.empty()) {
      std::puts("usage: endvxm [-c|-i|-p] [-w] QMgrName");
      return vx::control::kUsage;
    } else name = a;
  }
  vx::QMgrStanza stanza;
  if (int rc = vx::control::findManaged(name, stanza); rc != vx::control::kOk) return rc;
  vx::QMgrFiles files = vx::filesFor(stanza);
  VXLONG cc = 0, reason = 0;
  const bool accepted = vx::control::stateOf(files) == vx::control::State::Running &&
                        vx::control::sendAdmin(files, vx::wire::kAdminStop, mode, "", cc, reason) && cc == VXCC_OK;
  // Not running, or already closed to requests by another end (on its way out): not
  // active to this end. One that runs but does not answer did not stop, unless the
  // end is preemptive (below).
  if (!accepted && vx::control::stateText(files) != "Running") {
    vx::control::say(vx::msg::kNotActive);
    return vx::control::kNotAvailable;
  }
  if (!accepted && mode != vx::wire::kStopPreemptive) {
    vx::control::say(vx::msg::kNotEnded, {stanza.name});
    return vx::control::kFailed;
  }
  if (mode == vx::wire::kStopControlled && !wait) {
    vx::control::say(vx::msg::kEndAccepted, {stanza.name});
    return vx::control::kOk;
  }
  vx::control::say(vx::msg::kEnding, {stanza.name});
  std::fflush(stdout);
  if (!vx::control::waitUntilEnded(files, mode == vx::wire::kStopControlled ? 1e9 : 60)) {
    // The process did not end in time: a preemptive end takes it down.
    std::ifstream in(files.pidFile);
    long pid = 0;
    if (mode != vx::wire::kStopPreemptive || !(in >> pid) || pid <= 1 || kill(static_cast<pid_t>(pid), SIGKILL) != 0 ||
        !vx::control::waitUntilEnded(files, 60)) {
      vx::control::say(vx::msg::kNotEnded, {stanza.name});
      return vx::control::kFailed;
    }
  }
  vx::control::say(vx::msg::kEnded, {stanza.name});
  return vx::control::kOk;
}
