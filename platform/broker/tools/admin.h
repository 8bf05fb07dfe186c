// Shared parts of the administration commands (vxsistart, vxsistop, the
// vxsichange* commands and their fvxps namesakes): which family a command
// belongs to, where a component's registry entry is, what kind of component it
// is, and the test switch that records every command's argument vector.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "broker/paths.h"

namespace broker::tools {

// The publish/subscribe family ("fvxps...") acts on "/var/fvxps/registry"; the
// other family on VXSI_REGISTRY (inside a version-6 profile), else on
// "/var/vxsi/registry" and then "/var/fvxi/registry".
enum class Family { kVxsi, kFvxps };

enum class ComponentKind { kBroker, kConfigMgr, kUserNameServer };

struct Component {
  ComponentKind kind = ComponentKind::kBroker;
  std::string name;
  std::string registry;  // the parent of "registry/NAME", as VXSI_REGISTRY names it
  BrokerFiles files;
};

// The program's name without its directory.
std::string commandName(const char* argv0);
Family familyOf(const char* argv0);

// With VXSI_TEST_RECORD=1 in the environment, writes the argument vector (the
// program's name, then each argument, one a line) and, when set, a last line
// "VXSI_REGISTRY=..." to "/var/vxsi/record/<program>" below the root prefix,
// replacing what an earlier run wrote.
void recordArguments(int argc, char** argv);

// The component of that name in the family's registries, nullopt when there is
// none. Sets VXSI_REGISTRY to the registry found, so that brokerFiles and the
// programs started from here see the same entry.
std::optional<Component> findComponent(Family family, const std::string& name);

// The process that runs a component: "qfnbroker", "qfnconfigmgr" or "qfnuns".
const char* processOf(ComponentKind kind);

// The words of a command line, split into options and operands. A word that is
// one of the command's options (flags and valued, which takes the next word as
// its value) is an option until the word "--", after which every word is an
// operand; any other word is an operand. So a name that begins with '-' is given
// after "--", or as it is when it is none of the options. ok is false for a
// valued option without its value.
struct CommandLine {
  std::vector<std::pair<std::string, std::string>> options;  // in order; "" for a flag
  std::vector<std::string> operands;
  bool ok = true;
};
CommandLine splitCommandLine(const std::vector<std::string>& words, const std::set<std::string>& flags,
                             const std::set<std::string>& valued);

// Creates a directory and its parents; true when it exists afterwards.
bool makeDirectories(const std::string& path, mode_t mode);

}  // namespace broker::tools
