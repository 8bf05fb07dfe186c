/*
 * Finds the component a command names and splits the command's words. The program's own name
 * selects the family, the family gives the list of registries, and the first registry with a
 * usable entry of that name wins. That choice is left in the environment, so later path lookups
 * and child processes depend on the search having run first.
 */
#include "broker/tools/admin.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "agf/host_path.h"
#include "vx/files.h"

namespace broker::tools {
namespace {

bool isDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only the kVxsi family heeds the variable, and only when it is an absolute path; it then replaces
// both default directories instead of being tried before them.
std::vector<std::string> registriesOf(Family family) {
  if (family == Family::kFvxps) return {AGF_HostPath("/var/fvxps")};
  const char* named = std::getenv("VXSI_REGISTRY");
  if (named != nullptr && named[0] == '/') return {named};
  return {AGF_HostPath(kVxsiDir), AGF_HostPath("/var/fvxi")};
}

}  // namespace

std::string commandName(const char* argv0) {
  const char* slash = std::strrchr(argv0, '/');
  return slash != nullptr ? slash + 1 : argv0;
}

Family familyOf(const char* argv0) {
  // rfind from position 0 matches at the start only, so this is a prefix test.
  return commandName(argv0).rfind("fvxps", 0) == 0 ? Family::kFvxps : Family::kVxsi;
}

void recordArguments(int argc, char** argv) {
  const char* record = std::getenv("VXSI_TEST_RECORD");
  if (record == nullptr || std::strcmp(record, "1") != 0 || argc < 1) return;
  std::string text = commandName(argv[0]) + "\n";
  for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + "\n";
  if (const char* registry = std::getenv("VXSI_REGISTRY")) text += "VXSI_REGISTRY=" + std::string(registry) + "\n";
  const std::string dir = AGF_HostPath(std::string(kVxsiDir) + "/record");
  makeDirectories(dir, 0755);
  vx::replaceFile(dir + "/" + commandName(argv[0]), text, 0644);
}

std::optional<Component> findComponent(Family family, const std::string& name) {
  // Checked first because the name becomes part of a path below.
  if (!validBrokerName(name)) return std::nullopt;
  for (const std::string& registry : registriesOf(family)) {
    if (!isDirectory(registry + "/registry/" + name)) continue;
    // Has to come before brokerFiles, which works out its paths from this variable.
    setenv("VXSI_REGISTRY", registry.c_str(), 1);
    Component c;
    c.name = name;
    c.registry = registry;
    c.files = brokerFiles(name);
    // An entry without a queue manager name does not count, and the search goes on in the next
    // registry.
    if (!readValue(c.files.values, "QueueManagerName")) continue;
    // A version-6 entry says what it is; in the older layout the name does.
    std::string type = readValue(c.files.values, "ComponentType").value_or(c.files.values == c.files.registryEntry ? name : "");
    if (type == "ConfigMgr") c.kind = ComponentKind::kConfigMgr;
    if (type == "UserNameServer") c.kind = ComponentKind::kUserNameServer;
    return c;
  }
  return std::nullopt;
}

const char* processOf(ComponentKind kind) {
  switch (kind) {
    case ComponentKind::kConfigMgr: return "qfnconfigmgr";
    case ComponentKind::kUserNameServer: return "qfnuns";
    case ComponentKind::kBroker: break;
  }
  return "qfnbroker";
}

CommandLine splitCommandLine(const std::vector<std::string>& words, const std::set<std::string>& flags,
                             const std::set<std::string>& valued) {
  CommandLine line;
  bool optionsEnded = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (!optionsEnded && w == "--") {
      optionsEnded = true;
    } else if (optionsEnded || (flags.count(w) == 0 && valued.count(w) == 0)) {
      line.operands.push_back(w);
    } else if (flags.count(w) != 0) {
      line.options.emplace_back(w, "");
    } else if (i + 1 < words.size()) {
      // The next word is taken whatever it looks like, so "-l" followed by "--" has the value "--"
      // and does not end the options.
      line.options.emplace_back(w, words[++i]);
    } else {
      line.ok = false;
    }
  }
  return line;
}

// For "/a/b/c" this makes "/a" and "/a/b" with mode 0755, then the last one with the given mode.
// Failures on the way are not looked at, since the final mkdir then fails too.
bool makeDirectories(const std::string& path, mode_t mode) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
  return mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

}  // namespace broker::tools
