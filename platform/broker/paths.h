// Where a broker lives under the root prefix: its registry entry
// "/var/vxsi/registry/NAME/CurrentVersion/" (one file per value) and its work
// directory "/var/vxsi/work/NAME/" (deployment, broker log, pid and lock files, the
// owner-only directory of the control socket, the plug-in directories). When
// VXSI_REGISTRY names an absolute directory (inside a version-6 profile, or set by
// vxsistart for a broker of another registry), it stands for "/var/vxsi"; an entry
// of the older layout (no "CurrentVersion") holds its values in itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace broker {

inline constexpr const char* kVxsiDir = "/var/vxsi";

// Deployments that vxsibrk stages for a running broker: files of the work
// directory whose names begin so ("deploy STAGED" on the control socket).
inline constexpr const char* kStagedDeploymentPrefix = "deployment.staged.";

struct BrokerFiles {
  std::string name;
  std::string registry;       // what VXSI_REGISTRY names (vxsiRegistry())
  std::string registryEntry;  // <registry>/registry/NAME
  std::string values;         // <registry>/NAME/CurrentVersion
  std::string workDir;
  std::string deployment;
  std::string log;
  std::string pidFile;
  std::string lockFile;   // held (flock) by the running qfnbroker
  std::string ipcDir;     // owner-only
  std::string socket;     // control socket
  std::string plugins64;  // "*.lil" loaded by 64-bit groups
  std::string plugins32;  // "*.lil" loaded by 32-bit groups
};

// VXSI_REGISTRY as the groups see it: the registry's parent, root prefix applied.
// An absolute VXSI_REGISTRY in the environment is taken as it is.
std::string vxsiRegistry();
// The same for a process whose VXSI_REGISTRY and AGF_HOST_ROOT are given (null
// when unset).
std::string vxsiRegistryOf(const char* named, const char* hostRoot);
BrokerFiles brokerFiles(std::string_view name);

// One directory name: 1 to 255 bytes, no "/", not "." or "..".
bool validBrokerName(std::string_view name);

// What keeps a new broker of that name from being monitored, empty when nothing
// does: the broker agent reads the registry values through paths of at most
// kAgentPathBytes bytes (the longest is the values directory and
// "/HTTPListener/HTTPConnector/port"), takes the name as UTF-8 text, and a name
// that begins with '-' reads as an option to the broker's programs.
inline constexpr size_t kAgentPathBytes = 207;
std::string newBrokerNameProblem(std::string_view name);

// The first word of a registry value file; nullopt when it cannot be read.
std::optional<std::string> readValue(const std::string& dir, const std::string& name);

}  // namespace broker
