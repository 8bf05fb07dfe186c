// vxsistop NAME: stops a running broker and waits until it has ended; when it does
// not end in time, its process group (qfnbroker and its execution groups) is killed.
// Non-zero with a message when the broker does not exist or is not running.
#include <signal.h>

#include <cstdio>
#include <fstream>

#include "clock/clock.h"
#include "broker/control.h"
#include "broker/paths.h"
#include "vx/files.h"

namespace {

constexpr double kStopSeconds = 120;

int fail(const std::string& text) {
  std::printf("VXSISTOP: %s\n", text.c_str());
  return 1;
}

bool waitEnded(const std::string& lockFile, double seconds) {
  auto deadline = agf::processDeadlineAfterSeconds(seconds);
  while (broker::brokerRunning(lockFile)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    agf::sleepFor(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::puts("usage: vxsistop NAME");
    return 2;
  }
  const std::string name = argv[1];
  if (!broker::validBrokerName(name)) return fail("broker name '" + name + "' is not one directory name");
  broker::BrokerFiles f = broker::brokerFiles(name);
  if (!broker::readValue(f.values, "QueueManagerName")) return fail("broker '" + name + "' does not exist");
  if (!broker::brokerRunning(f.lockFile)) return fail("broker '" + name + "' is not running");
  long pid = 0;
  std::ifstream(f.pidFile) >> pid;
  auto reply = broker::sendControl(f.socket, "stop");
  if ((!reply || !reply->ok) && pid > 1) kill(static_cast<pid_t>(pid), SIGTERM);
  if (!waitEnded(f.lockFile, kStopSeconds)) {
    if (pid > 1) kill(static_cast<pid_t>(-pid), SIGKILL);  // qfnbroker leads its process group
    if (!waitEnded(f.lockFile, 10)) return fail("broker '" + name + "' did not end");
    vx::replaceFile(f.values + "/AdminAgentPID", "0\n", 0644);  // it had no chance to clear it itself
    std::printf("Broker '%s' killed.\n", name.c_str());
    return 0;
  }
  std::printf("Broker '%s' stopped.\n", name.c_str());
  return 0;
}
