// qfnconfigmgr NAME and qfnuns NAME: the process of a configuration manager or a
// user name server (one program under two names). It holds the component's lock
// file and keeps its pid file (taking them again when they are removed or
// replaced under it: tools/component_lock.h), keeps "AdminAgentPID" in its
// registry entry while it runs and ends on SIGTERM or SIGINT, clearing it
// again. vxsistart starts it, vxsistop ends it; the registry is the one
// VXSI_REGISTRY names (see broker/paths.h).
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "agf/standard_streams.h"
#include "broker/control.h"
#include "broker/host.h"
#include "broker/paths.h"
#include "broker/tools/admin.h"
#include "broker/tools/component_lock.h"
#include "vx/files.h"

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  const std::string program = broker::tools::commandName(argv[0]);
  if (argc != 2 || !broker::validBrokerName(argv[1])) {
    std::fprintf(stderr, "usage: %s NAME\n", program.c_str());
    return 2;
  }
  const std::string name = argv[1];
  auto log = [&](int32_t type, const std::string& text) {
    broker::writeLog(type, program, 0, program, program, 0, text);
  };
  broker::BrokerFiles files = broker::brokerFiles(name);
  if (!broker::readValue(files.values, "QueueManagerName")) {
    log(CCI_LOG_ERROR, "component " + name + " does not exist");
    return 1;
  }
  broker::tools::makeDirectories(files.workDir, 0700);
  broker::tools::ComponentLock lock(files.lockFile, files.pidFile, log);
  if (const std::string why = broker::tools::startRefusal(lock, files, "component " + name); !why.empty()) {
    log(CCI_LOG_ERROR, why);
    return 1;
  }
  // Signals are taken with sigwait on this thread; the lock's watch never sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  const std::string pid = std::to_string(getpid());
  vx::replaceFile(files.pidFile, broker::pidFileText(), 0644);
  vx::replaceFile(files.values + "/AdminAgentPID", pid + "\n", 0644);
  lock.watch();
  log(CCI_LOG_INFORMATION, program + " " + name + " started as process " + pid);
  int sig = 0;
  sigwait(&signals, &sig);
  vx::replaceFile(files.values + "/AdminAgentPID", "0\n", 0644);
  lock.stopWatching();
  unlink(files.pidFile.c_str());
  log(CCI_LOG_INFORMATION, program + " " + name + " stopped");
  return 0;
}
