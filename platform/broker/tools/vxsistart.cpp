// vxsistart NAME: starts the broker process qfnbroker detached (a session of its
// own, output to the broker log, no descriptors of the caller) and returns 0 once
// the broker and every execution group are ready. Non-zero with a message when the
// broker does not exist, is running already, or failed to start (then it is stopped).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "clock/clock.h"
#include "agf/exec_args.h"
#include "broker/control.h"
#include "broker/paths.h"
#include "broker/tools/support.h"

namespace {

constexpr double kStartSeconds = 120;

int fail(const std::string& text) {
  std::printf("VXSISTART: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::puts("usage: vxsistart NAME");
    return 2;
  }
  const std::string name = argv[1];
  if (!broker::validBrokerName(name)) return fail("broker name '" + name + "' is not one directory name");
  broker::BrokerFiles f = broker::brokerFiles(name);
  if (!broker::readValue(f.values, "QueueManagerName")) return fail("broker '" + name + "' does not exist");
  if (broker::brokerRunning(f.lockFile)) return fail("broker '" + name + "' is running already");
  const agf::ExecArgs exec({broker::tools::programPath("qfnbroker"), name});
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  int log = open(f.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (null < 0 || log < 0) return fail("cannot open the broker log " + f.log);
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
  if (pid < 0) return fail("cannot start qfnbroker");
  auto deadline = agf::processDeadlineAfterSeconds(kStartSeconds);
  std::string why = "did not become ready in time";
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      why = "qfnbroker ended; see " + f.log;
      break;
    }
    if (auto reply = broker::sendControl(f.socket, "status"); reply && reply->ok) {
      bool starting = false, failed = false;
      for (const std::string& line : reply->lines) {
        starting = starting || line.ends_with(" starting");
        failed = failed || line.ends_with(" failed");
      }
      if (failed) {
        why = "an execution group failed; see " + f.log;
        broker::sendControl(f.socket, "stop");
        break;
      }
      if (!starting) {
        std::printf("Broker '%s' started.\n", name.c_str());
        return 0;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      broker::sendControl(f.socket, "stop");
      break;
    }
    agf::sleepFor(std::chrono::milliseconds(50));
  }
  return fail("broker '" + name + "' could not be started: " + why);
}
