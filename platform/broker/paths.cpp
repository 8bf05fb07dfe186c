#include "broker/paths.h"

#include <fstream>

#include "agf/host_path.h"

namespace broker {

std::string vxsiRegistry() { return AGF_HostPath(kVxsiDir); }

BrokerFiles brokerFiles(std::string_view name) {
  BrokerFiles f;
  std::string n(name);
  f.registryEntry = vxsiRegistry() + "/registry/" + n;
  f.values = f.registryEntry + "/CurrentVersion";
  f.workDir = vxsiRegistry() + "/work/" + n;
  f.deployment = f.workDir + "/deployment";
  f.log = f.workDir + "/broker.log";
  f.pidFile = f.workDir + "/qfnbroker.pid";
  f.lockFile = f.workDir + "/qfnbroker.lock";
  f.ipcDir = f.workDir + "/ipc";
  f.socket = f.ipcDir + "/control.sock";
  f.plugins64 = f.workDir + "/plugins64";
  f.plugins32 = f.workDir + "/plugins32";
  return f;
}

bool validBrokerName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\0') return false;
  return true;
}

std::optional<std::string> readValue(const std::string& dir, const std::string& name) {
  std::ifstream in(dir + "/" + name);
  if (!in) return std::nullopt;
  std::string word;
  in >> word;
  return word;
}

}  // namespace broker
