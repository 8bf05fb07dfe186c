// The change commands of the broker's administration, one program under the
// names it is linked as (the "fvxps" names act on "/var/fvxps/registry"; see
// tools/admin.h):
//   vxsichangetrace NAME -l none|normal|debug [-u] [-e GROUP [-f FLOW]]
//       the trace level of the broker ("traceLevel", with -u "userTraceLevel" in its
//       registry entry; the broker reports it in its broker-control reply), or of
//       a group or a flow of its deployment
//   vxsichangeflowstats NAME -s|-a -e GROUP|-g -f FLOW|-j [-c active|inactive]
//       [-t none|basic] [-n none|basic|advanced] [-o usertrace,xml] [-r] [-b none|basic]
//       the snapshot (-s) or archive (-a) statistics settings of one flow (-f) or
//       every flow (-j) of one group (-e) or every group (-g): the flows' "Stats*"
//       attributes of the deployment
//   vxsichangebroker NAME [-s SECONDS] [-g SECONDS] [-k SECONDS] [-a yes|no] [-t yes|no]
//       registry values of a broker that is not running: StatisticsMajorInterval,
//       ConfigurationTimeout, ConfigurationDelayTimeout, PubSubAccessControl,
//       VXTrustedQueueManager
//   vxsichangeproperties NAME -o HTTPListener|HTTPConnector -n PROPERTY -v VALUE
//       a property of a version-6 broker's HTTP listener that its registry entry holds
// The options may come before or after NAME; "--" ends them, so that a NAME that
// begins with '-' follows it. A running broker applies a changed deployment at
// once. Exit status 0 on success, 1 when refused, 2 for wrong arguments.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "agf/standard_streams.h"
#include "broker/control.h"
#include "broker/deployment.h"
#include "broker/paths.h"
#include "broker/tools/admin.h"
#include "broker/tools/staged_deployment.h"
#include "broker/tools/support.h"
#include "vx/files.h"

namespace {

using broker::tools::Component;

std::string prefix;
// The broker's lock main holds for the whole change.
broker::tools::RegistryLock* registryLock = nullptr;

int refuse(const std::string& text) {
  std::printf("%s: %s\n", prefix.c_str(), text.c_str());
  return 1;
}

// Options as parsed: a flag maps to "", an option with a value to its value.
using Options = std::map<std::string, std::string>;

// Parses the words after the component name; flags take no value, the others
// one. False on an unknown, repeated or incomplete option.
bool parseOptions(const std::vector<std::string>& words, const std::set<std::string>& flags,
                  const std::set<std::string>& valued, Options* out) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (out->count(w) != 0) return false;
    if (flags.count(w) != 0) {
      (*out)[w] = "";
    } else if (valued.count(w) != 0 && i + 1 < words.size()) {
      (*out)[w] = words[++i];
    } else {
      return false;
    }
  }
  return true;
}

bool oneOf(const std::string& value, std::initializer_list<const char*> allowed) {
  for (const char* a : allowed)
    if (value == a) return true;
  return false;
}

// A value written to a registry file or a deployment: one word of printable text.
bool plainWord(const std::string& value) {
  if (value.empty() || value.size() > 255) return false;
  for (unsigned char c : value)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

void setAttribute(broker::Attributes& attributes, const std::string& name, const std::string& value) {
  for (auto& [n, v] : attributes)
    if (n == name) {
      v = value;
      return;
    }
  attributes.emplace_back(name, value);
}

// Whether the broker runs; nullopt, with the refusal printed, when that cannot be told.
std::optional<bool> brokerRuns(const Component& c) {
  std::string reason;
  const broker::BrokerState state = broker::brokerState(c.files, &reason);
  if (state == broker::BrokerState::kUnknown) {
    refuse("the broker cannot be looked at: " + reason);
    return std::nullopt;
  }
  return state == broker::BrokerState::kRunning;
}

// Reads the broker's deployment, lets change edit it, writes it back and has a
// running broker apply it.
int changeDeployment(const Component& c, const std::function<std::string(broker::Deployment&)>& change) {
  const std::optional<bool> running = brokerRuns(c);
  if (!running) return 1;
  // A change a broker that ended never completed is undone first: the change
  // starts from the deployment in force.
  if (!*running) broker::tools::restorePreviousDeployment(c.files);
  std::ifstream in(c.files.deployment);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto deployment = broker::readDeployment(text.str(), &error);
  if (!deployment) return refuse("the deployment is not readable: " + error);
  if (std::string why = change(*deployment); !why.empty()) return refuse(why);
  const std::string changed = broker::writeDeployment(*deployment);
  if (!*running) {
    if (!vx::replaceFile(c.files.deployment, changed, 0644)) return refuse("cannot write " + c.files.deployment);
    return 0;
  }
  // The running broker puts it in place only when it builds, and puts the one
  // before back when it does not apply.
  broker::tools::DeployOutcome outcome =
      broker::tools::deployToRunningBroker(c.registry, c.name, c.files, changed, *registryLock);
  if (!outcome.applied) return refuse("the broker " + outcome.text);
  return 0;
}

int changeTrace(const Component& c, const std::vector<std::string>& words) {
  Options o;
  if (!parseOptions(words, {"-u"}, {"-l", "-e", "-f"}, &o) || o.count("-l") == 0 ||
      (o.count("-f") != 0 && o.count("-e") == 0))
    return 2;
  const std::string level = o["-l"];
  if (!oneOf(level, {"none", "normal", "debug"})) return refuse("trace level '" + level + "' is not none, normal or debug");
  const std::string attribute = o.count("-u") != 0 ? "userTraceLevel" : "traceLevel";
  if (o.count("-e") == 0) {
    if (!vx::replaceFile(c.files.values + "/" + attribute, level + "\n", 0644))
      return refuse("cannot write the registry value " + attribute);
    return 0;
  }
  const std::string group = o["-e"];
  const std::string flow = o.count("-f") != 0 ? o["-f"] : "";
  return changeDeployment(c, [&](broker::Deployment& d) -> std::string {
    for (broker::DeployGroup& g : d.groups) {
      if (g.label != group) continue;
      if (flow.empty()) {
        setAttribute(g.attributes, attribute, level);
        return "";
      }
      for (broker::DeployFlow& f : g.flows)
        if (f.label == flow) {
          setAttribute(f.attributes, attribute, level);
          return "";
        }
      return "flow '" + flow + "' is not in group '" + group + "'";
    }
    return "group '" + group + "' is not deployed";
  });
}

int changeFlowStats(const Component& c, const std::vector<std::string>& words) {
  Options o;
  if (!parseOptions(words, {"-s", "-a", "-g", "-j", "-r"}, {"-e", "-f", "-c", "-t", "-n", "-o", "-b"}, &o) ||
      o.count("-s") + o.count("-a") != 1 || o.count("-e") + o.count("-g") != 1 || o.count("-f") + o.count("-j") != 1)
    return 2;
  const bool snapshot = o.count("-s") != 0;
  const std::string kind = snapshot ? "Snap" : "Archive";
  broker::Attributes settings;
  if (o.count("-c") != 0) {
    if (!oneOf(o["-c"], {"active", "inactive"})) return refuse("-c takes active or inactive");
    settings.emplace_back(snapshot ? "StatsSnapPublicationOn" : "StatsArchivalOn", o["-c"]);
  }
  if (o.count("-t") != 0) {
    if (!oneOf(o["-t"], {"none", "basic"})) return refuse("-t takes none or basic");
    settings.emplace_back("Stats" + kind + "ThreadDataLevel", o["-t"]);
  }
  if (o.count("-n") != 0) {
    if (!oneOf(o["-n"], {"none", "basic", "advanced"})) return refuse("-n takes none, basic or advanced");
    settings.emplace_back("Stats" + kind + "NodeDataLevel", o["-n"]);
  }
  if (o.count("-o") != 0) {
    std::stringstream list(o["-o"]);
    for (std::string format; std::getline(list, format, ',');)
      if (!oneOf(format, {"usertrace", "xml"})) return refuse("-o takes usertrace, xml or both");
    settings.emplace_back("Stats" + kind + "OutputFormat", o["-o"]);
  }
  if (o.count("-r") != 0) {
    if (snapshot) return refuse("-r resets archive statistics only");
    settings.emplace_back("StatsArchiveReset", "yes");
  }
  if (o.count("-b") != 0) {
    if (!oneOf(o["-b"], {"none", "basic"})) return refuse("-b takes none or basic");
    settings.emplace_back("Stats" + kind + "AccountingOrigin", o["-b"]);
  }
  if (settings.empty()) return refuse("no setting to change");
  const std::string group = o.count("-e") != 0 ? o["-e"] : "";
  const std::string flow = o.count("-f") != 0 ? o["-f"] : "";
  return changeDeployment(c, [&](broker::Deployment& d) -> std::string {
    int changed = 0;
    for (broker::DeployGroup& g : d.groups) {
      if (!group.empty() && g.label != group) continue;
      for (broker::DeployFlow& f : g.flows) {
        if (!flow.empty() && f.label != flow) continue;
        for (const auto& [name, value] : settings) setAttribute(f.attributes, name, value);
        ++changed;
      }
    }
    return changed > 0 ? "" : "no deployed flow matches";
  });
}

int changeBroker(const Component& c, const std::vector<std::string>& words) {
  Options o;
  if (!parseOptions(words, {}, {"-s", "-g", "-k", "-a", "-t"}, &o) || o.empty()) return 2;
  const std::optional<bool> running = brokerRuns(c);
  if (!running) return 1;
  if (*running) return refuse("the broker is running; stop it first");
  struct Setting {
    const char* option;
    const char* value;
    int low, high;  // a number in this range; 0, 0 for yes or no
  };
  const Setting settings[] = {{"-s", "StatisticsMajorInterval", 10, 14400},
                              {"-g", "ConfigurationTimeout", 10, 3600},
                              {"-k", "ConfigurationDelayTimeout", 10, 3600},
                              {"-a", "PubSubAccessControl", 0, 0},
                              {"-t", "VXTrustedQueueManager", 0, 0}};
  std::vector<std::pair<std::string, std::string>> writes;
  for (const Setting& s : settings) {
    auto it = o.find(s.option);
    if (it == o.end()) continue;
    const std::string& v = it->second;
    if (s.high == 0) {
      if (!oneOf(v, {"yes", "no"})) return refuse(std::string(s.option) + " takes yes or no");
    } else {
      bool digits = !v.empty() && v.size() <= 5 && std::all_of(v.begin(), v.end(), ::isdigit);
      if (!digits || std::stoi(v) < s.low || std::stoi(v) > s.high)
        return refuse(std::string(s.option) + " takes " + std::to_string(s.low) + " to " + std::to_string(s.high));
    }
    writes.emplace_back(s.value, v);
  }
  for (const auto& [value, text] : writes)
    if (!vx::replaceFile(c.files.values + "/" + value, text + "\n", 0644))
      return refuse("cannot write the registry value " + value);
  return 0;
}

int changeProperties(const Component& c, const std::vector<std::string>& words) {
  Options o;
  if (!parseOptions(words, {}, {"-o", "-n", "-v"}, &o) || o.size() != 3) return 2;
  if (c.files.values == c.files.registryEntry) return refuse("only a version-6 broker keeps properties");
  std::string dir;
  if (o["-o"] == "HTTPListener") dir = c.files.values + "/HTTPListener";
  else if (o["-o"] == "HTTPConnector") dir = c.files.values + "/HTTPListener/HTTPConnector";
  else return refuse("object '" + o["-o"] + "' is not HTTPListener or HTTPConnector");
  const std::string& property = o["-n"];
  if (!broker::validBrokerName(property) || !broker::readValue(dir, property))
    return refuse("object " + o["-o"] + " has no property '" + property + "'");
  if (!plainWord(o["-v"])) return refuse("the value is not one word of at most 255 characters");
  if (!vx::replaceFile(dir + "/" + property, o["-v"] + "\n", 0644)) return refuse("cannot write " + dir + "/" + property);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  broker::tools::failWritesPastFileSizeLimit();
  broker::tools::recordArguments(argc, argv);
  const std::string command = broker::tools::commandName(argv[0]);
  prefix = command;
  std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char ch) { return std::toupper(ch); });
  const broker::tools::Family family = broker::tools::familyOf(argv[0]);
  const std::string verb = command.substr(family == broker::tools::Family::kFvxps ? 5 : 4);
  using Change = int (*)(const Component&, const std::vector<std::string>&);
  struct Verb {
    Change change;
    std::set<std::string> flags, valued;  // the options without and with a value
  };
  const std::map<std::string, Verb> changes = {
      {"changetrace", {changeTrace, {"-u"}, {"-l", "-e", "-f"}}},
      {"changeflowstats",
       {changeFlowStats, {"-s", "-a", "-g", "-j", "-r"}, {"-e", "-f", "-c", "-t", "-n", "-o", "-b"}}},
      {"changebroker", {changeBroker, {}, {"-s", "-g", "-k", "-a", "-t"}}},
      {"changeproperties", {changeProperties, {}, {"-o", "-n", "-v"}}}};
  auto change = changes.find(verb);
  if (change == changes.end() || (family == broker::tools::Family::kFvxps && verb == "changeproperties")) {
    std::printf("%s: not a command of the broker's administration\n", prefix.c_str());
    return 2;
  }
  // The name and the options in any order; "--" ends the options, so that a name
  // that is one of them can be given.
  const broker::tools::CommandLine line =
      broker::tools::splitCommandLine(std::vector<std::string>(argv + 1, argv + argc), change->second.flags,
                                      change->second.valued);
  const char* const usage = "usage: %s NAME OPTIONS, or OPTIONS -- NAME (see docs/broker-standin.md)%s\n";
  if (line.operands.size() != 1) {
    std::printf(usage, command.c_str(), "");
    return 2;
  }
  std::vector<std::string> words;
  for (const auto& [option, value] : line.options) {
    words.push_back(option);
    if (change->second.valued.count(option) != 0) words.push_back(value);
  }
  const std::string name = line.operands.front();
  auto component = broker::tools::findComponent(family, name);
  if (!component) return refuse("broker '" + name + "' does not exist");
  if (component->kind != broker::tools::ComponentKind::kBroker) return refuse("'" + name + "' is not a broker");
  // A broker that starts or stops meanwhile would miss the change.
  broker::tools::RegistryLock lock(component->registry, name);
  if (!lock.held()) return refuse(lock.problem());
  registryLock = &lock;
  if (!broker::readValue(component->files.values, "QueueManagerName"))
    return refuse("broker '" + name + "' does not exist");
  int rc = line.ok ? change->second.change(*component, words) : 2;
  if (rc == 2) std::printf(usage, command.c_str(), "; the options are wrong");
  if (rc == 0) std::printf("Broker '%s' changed.\n", name.c_str());
  return rc;
}
