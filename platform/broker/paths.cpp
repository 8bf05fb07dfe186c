#include "broker/paths.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "agf/host_path.h"

namespace broker {

std::string vxsiRegistry() {
  // Inside a version-6 profile the registry is the one the profile names.
  const char* named = std::getenv("VXSI_REGISTRY");
  if (named != nullptr && named[0] == '/') return named;
  return AGF_HostPath(kVxsiDir);
}

namespace {

bool isDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

BrokerFiles brokerFiles(std::string_view name) {
  BrokerFiles f;
  std::string n(name);
  f.registryEntry = vxsiRegistry() + "/registry/" + n;
  // An entry of the older layout holds its values itself.
  bool older = isDirectory(f.registryEntry) && !isDirectory(f.registryEntry + "/CurrentVersion");
  f.values = older ? f.registryEntry : f.registryEntry + "/CurrentVersion";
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
