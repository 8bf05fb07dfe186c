// vxsistop NAME [-q] (and fvxpsstop for a broker of "/var/fvxps/registry"): stops
// a running component and waits until it has ended. A broker is asked to stop over
// its control socket; when it does not end in time, its process group (qfnbroker
// and its execution groups) is killed. A configuration manager or user name
// server gets SIGTERM. Only processes of the component, found by what they are
// (control.h), get a signal. With -q the component's queue manager is ended afterwards
// too (endvxm -i, found along the search path). Non-zero with a message when the
// component does not exist, is not running, or its queue manager did not end.
// "--" ends the options: "vxsistop -q -- -q" stops a broker named "-q".
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "agf/standard_streams.h"
#include "clock/clock.h"
#include "broker/control.h"
#include "broker/paths.h"
#include "broker/tools/admin.h"
#include "broker/tools/support.h"
#include "vx/files.h"

namespace {

constexpr double kStopSeconds = 120;
constexpr double kStopAnswerSeconds = 60;

std::string prefix;

int fail(const std::string& text) {
  std::printf("%s: %s\n", prefix.c_str(), text.c_str());
  return 1;
}

// Signals every running process of the component, each only while it is one
// (looked at right before its signal): never a process that has its id since,
// nor one that a pid file names and is not of the component.
void signalAll(const broker::BrokerFiles& f, int sig, bool group) {
  for (const broker::ComponentProcess& p : broker::runningProcesses(f)) broker::signalComponentProcess(f, p, sig, group);
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  broker::tools::failWritesPastFileSizeLimit();
  broker::tools::recordArguments(argc, argv);
  const std::string command = broker::tools::commandName(argv[0]);
  prefix = command;
  std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return std::toupper(c); });
  const broker::tools::CommandLine line =
      broker::tools::splitCommandLine(std::vector<std::string>(argv + 1, argv + argc), {"-q"}, {});
  bool endQueueManager = false;
  bool usage = line.operands.size() != 1;
  for (const auto& [option, value] : line.options) {
    if (option == "-q" && !endQueueManager) endQueueManager = true;
    else usage = true;
  }
  if (usage) {
    std::printf("usage: %s NAME [-q], or %s [-q] -- NAME\n", command.c_str(), command.c_str());
    return 2;
  }
  const std::string name = line.operands.front();
  auto component = broker::tools::findComponent(broker::tools::familyOf(argv[0]), name);
  if (!component) return fail("broker '" + name + "' does not exist");
  const broker::BrokerFiles& f = component->files;
  // Held to the end, so that no other command starts, stops or deletes it
  // meanwhile; commands for other components do not wait for it.
  broker::tools::RegistryLock lock(component->registry, name);
  if (!lock.held()) return fail(lock.problem());
  if (!broker::readValue(f.values, "QueueManagerName")) return fail("broker '" + name + "' does not exist");
  std::string problem;
  const broker::BrokerState state = broker::brokerState(f, &problem);
  if (state == broker::BrokerState::kUnknown) return fail("component '" + name + "' cannot be looked at: " + problem);
  if (state == broker::BrokerState::kStopped) return fail("component '" + name + "' is not running");
  const std::string qmgr = broker::readValue(f.values, "QueueManagerName").value_or("");
  bool isBroker = component->kind == broker::tools::ComponentKind::kBroker;
  // A broker is asked over its control socket; one that does not answer (stopped,
  // say), and every other component, gets SIGTERM.
  std::optional<broker::ControlReply> reply;
  if (isBroker) reply = broker::sendControl(f.socket, "stop", kStopAnswerSeconds);
  if (!reply || !reply->ok) signalAll(f, SIGTERM, false);
  const char* how = "stopped";
  if (!broker::waitBrokerEnded(f, kStopSeconds)) {
    // A broker leads its process group (its execution groups); the other
    // components are one process.
    signalAll(f, SIGKILL, isBroker);
    if (!broker::waitBrokerEnded(f, 10)) return fail("component '" + name + "' did not end");
    vx::replaceFile(f.values + "/AdminAgentPID", "0\n", 0644);  // it had no chance to clear it itself
    how = "killed";
  }
  std::printf("%s '%s' %s.\n", isBroker ? "Broker" : "Component", name.c_str(), how);
  if (!endQueueManager) return 0;
  std::string output;
  const int rc = broker::tools::runProgram({"endvxm", "-i", qmgr}, "", &output, broker::tools::kControlProgramSeconds);
  if (rc == broker::tools::kTimedOut)
    return fail("queue manager '" + qmgr + "' did not end: " +
                broker::tools::timedOutText("endvxm", broker::tools::kControlProgramSeconds));
  if (rc != 0) return fail("queue manager '" + qmgr + "' did not end (endvxm " + std::to_string(rc) + "): " + output);
  std::printf("Queue manager '%s' ended.\n", qmgr.c_str());
  return 0;
}
