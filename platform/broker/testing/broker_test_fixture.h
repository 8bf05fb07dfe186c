// Test support: queue managers (vx::test::Installation) and brokers under a private
// root. Brokers are created from a deployment text with vxsibrk, get the test
// plug-in node, and are started and stopped with vxsistart and vxsistop. On
// destruction (also after a failure) every broker of the root is stopped, the
// process groups of their pid files are killed, the segments of the key files
// under the root are removed, then the queue managers end and the root is removed.
#pragma once

#include <string>
#include <vector>

#include "broker/paths.h"
#include "vx/testing/vx_test_fixture.h"

namespace broker::test {

class BrokerInstallation : public vx::test::Installation {
 public:
  BrokerInstallation();
  ~BrokerInstallation();

  // Runs one of the broker's programs (vxsibrk, vxsistart, vxsistop).
  vx::test::RunResult runBroker(const std::string& program, const std::vector<std::string>& args);
  // vxsibrk create, the test plug-ins into the plug-in directories, vxsibrk deploy.
  void createBroker(const std::string& name, const std::string& qmgr, const std::string& deployment);
  // Copies a plug-in library into the broker's plug-in directory of 32 or 64 bits.
  void addPlugin(const std::string& name, const std::string& library, int bits);
  // vxsibrk deploy of a deployment text.
  vx::test::RunResult deploy(const std::string& name, const std::string& deployment);
  vx::test::RunResult start(const std::string& name) { return runBroker("vxsistart", {name}); }
  vx::test::RunResult stop(const std::string& name) { return runBroker("vxsistop", {name}); }
  BrokerFiles files(const std::string& name) const { return brokerFiles(name); }
  std::string brokerLog(const std::string& name) const;
};

// The whole text of a file, empty when it cannot be read.
std::string fileText(const std::string& path);
// Whether a process holds a lock (flock) on the file at path.
bool lockHeld(const std::string& path);

// The command name of a process ("/proc/PID/stat"), empty when it does not run (or
// is a zombie).
std::string processName(long pid);
// The processes whose parent is pid.
std::vector<long> childrenOf(long pid);

}  // namespace broker::test
