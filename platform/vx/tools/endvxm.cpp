// endvxm [-c|-i|-p] [-w] NAME: ends a queue manager. -c controlled (the default: new
// connections are refused, it ends when the last application has disconnected), -i
// immediate, -p preemptive; -w waits for a controlled end. -i and -p always wait. A
// preemptive end also takes down a queue manager that runs but does not answer (or
// refuses the request at its connection limit), and one that is still starting. Other ends of a queue manager that is starting wait
// until it serves, and then end it.
#include <cstdio>
#include <cstring>
#include <string>

#include "agf/standard_streams.h"
#include "clock/clock.h"
#include "vx/qmgr_lock.h"
#include "vx/tools/control.h"

namespace {

// Waits until the queue manager that holder started is no longer starting (it
// serves, or it ended); false when it still starts at the end of the bound.
bool waitWhileStarting(const vx::QMgrFiles& files, pid_t holder) {
  const auto deadline = agf::processDeadlineAfterSeconds(vx::control::kStartSeconds);
  while (vx::lockHolder(files) == holder && vx::control::phaseOf(files) == vx::control::Phase::Starting) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    agf::pollPause(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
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
  pid_t holder = 0;
  bool starting = false;
  {
    // Looked at under the installation's lock, which a start holds from its own look
    // until the process it started holds the queue manager's lock: a queue manager
    // being started is found here.
    vx::InstallationLock lock;
    if (!lock.held()) {
      vx::control::say(vx::msg::kNoInstallationLock, {lock.reason()});
      return vx::control::kFailed;
    }
    if (int rc = vx::control::findManaged(name, stanza); rc != vx::control::kOk) return rc;
    const vx::QMgrFiles files = vx::filesFor(stanza);
    holder = vx::runningQueueManager(files);
    starting = holder != 0 && vx::control::phaseOf(files) == vx::control::Phase::Starting;
  }
  const vx::QMgrFiles files = vx::filesFor(stanza);
  if (starting && mode == vx::wire::kStopPreemptive) {
    vx::control::say(vx::msg::kEnding, {stanza.name});
    std::fflush(stdout);
    if (!vx::control::killQueueManager(files, holder)) {
      vx::control::say(vx::msg::kNotEnded, {stanza.name});
      return vx::control::kFailed;
    }
    vx::control::say(vx::msg::kEnded, {stanza.name});
    return vx::control::kOk;
  }
  if (starting) {
    vx::control::say(vx::msg::kStartAwaited, {stanza.name});
    std::fflush(stdout);
    if (!waitWhileStarting(files, holder)) {
      vx::control::say(vx::msg::kStillStarting, {stanza.name});
      return vx::control::kFailed;
    }
  }
  VXLONG cc = 0, reason = 0;
  vx::control::AdminSession session(files);
  const bool accepted = holder != 0 && vx::runningQueueManager(files) == holder &&
                        session.send(vx::wire::kAdminStop, mode, "", cc, reason) && cc == VXCC_OK;
  // Refused at its connection limit, it runs and was not asked to end: said so;
  // a preemptive end then takes it down as one that does not answer.
  if (session.limitReached()) {
    const int refused = session.sayNotReached();
    if (mode != vx::wire::kStopPreemptive) return refused;
  }
  // Not running, or already closed to requests by another end (on its way out): not
  // active to this end. One that runs but does not answer did not stop, unless the
  // end is preemptive (below).
  if (!accepted && (holder == 0 || vx::control::phaseOf(files) != vx::control::Phase::Serving)) {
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
  // A preemptive end takes down a process that has not ended in time, or that
  // was never asked (refused at its limit) at once.
  const bool ended = !session.limitReached() &&
                     vx::control::waitUntilEnded(files, mode == vx::wire::kStopControlled ? 1e9 : 60, holder);
  if (!ended && (mode != vx::wire::kStopPreemptive || !vx::control::killQueueManager(files, holder))) {
    vx::control::say(vx::msg::kNotEnded, {stanza.name});
    return vx::control::kFailed;
  }
  vx::control::say(vx::msg::kEnded, {stanza.name});
  return vx::control::kOk;
}
