// vxsistart [--] NAME (and fvxpsstart for a broker of "/var/fvxps/registry"):
// starts a component detached (a session of its own, output to its log, no
// descriptors of the caller): a broker's qfnbroker, a configuration manager's
// qfnconfigmgr or a user name server's qfnuns (tools/admin.h says where they are
// looked for). Returns 0 once the component is ready, for a broker once every
// execution group is. Non-zero with a message when the component does not exist,
// is running already, or failed to start (then it is stopped).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "clock/clock.h"
#include "agf/exec_args.h"
#include "agf/standard_streams.h"
#include "broker/control.h"
#include "broker/paths.h"
#include "broker/tools/admin.h"
#include "broker/tools/support.h"

namespace {

constexpr double kStartSeconds = 120;
// A status or stop is answered at once by a broker that runs.
constexpr double kStatusSeconds = 60;

std::string prefix;

int fail(const std::string& text) {
  std::printf("%s: %s\n", prefix.c_str(), text.c_str());
  return 1;
}

// Forks the program with its output to the log; the pid, or -1.
pid_t startDetached(const std::vector<std::string>& argv, const std::string& logFile) {
  const agf::ExecArgs exec(argv);
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (null < 0 || log < 0) {
    if (null >= 0) close(null);
    if (log >= 0) close(log);
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    close_range(3, ~0U, 0);  // nothing of the caller's stays open in the long-lived process
    execvp(exec.path(), exec.argv());
    _exit(127);
  }
  close(null);
  close(log);
  return pid;
}

// Waits until the broker reports every group ready; the reason when it does not.
std::string waitBrokerReady(pid_t pid, const broker::BrokerFiles& f) {
  auto deadline = agf::processDeadlineAfterSeconds(kStartSeconds);
  // What the broker last answered, for the reason when it never becomes ready.
  std::string last = "no answer";
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return "qfnbroker ended; see " + f.log;
    auto reply = broker::sendControl(f.socket, "status", kStatusSeconds);
    if (reply && !reply->ok) last = "error " + reply->error;
    if (reply && reply->ok) {
      bool starting = false, failed = false;
      last.clear();
      for (const std::string& line : reply->lines) {
        last += (last.empty() ? "" : ", ") + line;
        starting = starting || line.ends_with(" starting") || line.ends_with(" restarting");
        failed = failed || line.ends_with(" failed");
      }
      if (failed) {
        broker::sendControl(f.socket, "stop", kStatusSeconds);
        return "an execution group failed; see " + f.log;
      }
      if (!starting) return "";
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      broker::sendControl(f.socket, "stop", kStatusSeconds);
      return "did not become ready in time (last status: " + last + ")";
    }
    agf::pollPause(std::chrono::milliseconds(50));
  }
}

// Waits until a configuration manager or user name server holds its lock and
// has written its pid; the reason when it does not.
std::string waitComponentReady(pid_t pid, const broker::BrokerFiles& f, const char* program) {
  auto deadline = agf::processDeadlineAfterSeconds(kStartSeconds);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return std::string(program) + " ended; see " + f.log;
    if (broker::brokerRunning(f) && broker::readValue(f.values, "AdminAgentPID") == std::to_string(pid))
      return "";
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGTERM);
      return "did not become ready in time";
    }
    agf::pollPause(std::chrono::milliseconds(50));
  }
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
      broker::tools::splitCommandLine(std::vector<std::string>(argv + 1, argv + argc), {}, {});
  if (line.operands.size() != 1) {
    std::printf("usage: %s NAME, or %s -- NAME\n", command.c_str(), command.c_str());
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
  if (state == broker::BrokerState::kRunning) return fail("component '" + name + "' is running already");
  if (!broker::tools::makeDirectories(f.workDir, 0700)) return fail("cannot make the work directory " + f.workDir);
  const char* program = broker::tools::processOf(component->kind);
  pid_t pid = startDetached({broker::tools::programPath(program), name}, f.log);
  if (pid < 0) return fail(std::string("cannot start ") + program + " (log " + f.log + ")");
  bool isBroker = component->kind == broker::tools::ComponentKind::kBroker;
  std::string why = isBroker ? waitBrokerReady(pid, f) : waitComponentReady(pid, f, program);
  if (!why.empty()) return fail("component '" + name + "' could not be started: " + why);
  std::printf("%s '%s' started.\n", isBroker ? "Broker" : "Component", name.c_str());
  return 0;
}
