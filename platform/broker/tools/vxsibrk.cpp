// vxsibrk: installs brokers of the broker stand-in.
//   vxsibrk create NAME QMGR   registry entry, work directory and the broker queues
//   vxsibrk deploy NAME FILE   installs a deployment (a running broker checks it and
//                              applies it at once, or refuses it and keeps its own)
//   vxsibrk delete NAME        removes a broker that is not running
//   vxsibrk list               the brokers, their queue managers and whether they run
//   vxsibrk publish|switch|burst|flow ...   verbs for a running broker (vxsibrk_admin.cpp)
// create, deploy and delete hold the broker's lock (tools/support.h) from their
// checks to the end of their change, create and delete the registry's lock too;
// the queues are defined before, so that a queue manager that does not answer
// holds up no other command. Exit status 0 on success, 1 when refused, 2
// for wrong arguments.
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "agf/standard_streams.h"
#include "broker/control.h"
#include "broker/deployment.h"
#include "broker/paths.h"
#include "broker/tools/definitions.h"
#include "broker/tools/staged_deployment.h"
#include "broker/tools/support.h"
#include "broker/tools/vxsibrk_admin.h"
#include "vx/files.h"
#include "vx/installation.h"
#include "vx/names.h"

namespace {

constexpr const char* kBrokerQueues[] = {"SYSTEM.BROKER.ADMIN.QUEUE", "SYSTEM.BROKER.CONTROL.QUEUE"};
constexpr const char* kBrokerModelQueue = "SYSTEM.BROKER.MODEL.QUEUE";

int usage() { return broker::tools::usageAdmin(); }

int refuse(const std::string& text) {
  std::printf("VXSIBRK: %s\n", text.c_str());
  return 1;
}

bool makeDirectories(const std::string& path, mode_t mode) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
  return mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

int removeEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

// Defines the queues with runvxsc on the broker's queue manager; existing queues are
// kept. False with *output naming each refused definition, or with all of runvxsc's
// output when it did not run.
bool defineQueues(const std::string& qmgr, const std::vector<std::string>& locals, const std::vector<std::string>& models,
                  std::string* output) {
  std::string script;
  for (const std::string& q : locals) script += "DEFINE QLOCAL('" + q + "') NOREPLACE\n";
  for (const std::string& q : models) script += "DEFINE QMODEL('" + q + "') NOREPLACE\n";
  std::string out;
  const int rc = broker::tools::runProgram({broker::tools::programPath("runvxsc"), qmgr}, script, &out,
                                           broker::tools::kControlProgramSeconds);
  if (rc == 0) return true;
  if (rc == broker::tools::kTimedOut) {
    *output = broker::tools::timedOutText("runvxsc", broker::tools::kControlProgramSeconds) + "\n";
    return false;
  }
  // A queue that exists already fails its DEFINE with NOREPLACE (exit 10); that is no failure.
  if (rc != 10) {
    *output = out;
    return false;
  }
  output->clear();
  for (const std::string& refused : broker::tools::refusedDefinitions(out)) *output += refused + "\n";
  return output->empty();
}

// The brokers of the registry (not the other components), sorted.
std::vector<std::string> brokerNames() {
  std::string registry = broker::vxsiRegistry() + "/registry";
  std::vector<std::string> names;
  DIR* dir = opendir(registry.c_str());
  if (dir == nullptr) return names;
  while (dirent* e = readdir(dir)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    broker::BrokerFiles f = broker::brokerFiles(n);
    if (broker::readValue(f.values, "QueueManagerName") && !broker::readValue(f.values, "ComponentType"))
      names.push_back(n);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool writeValue(const std::string& dir, const std::string& name, const std::string& value) {
  return vx::replaceFile(dir + "/" + name, value + "\n", 0644);
}

// What keeps a broker of that name from being made on the queue manager, empty
// when nothing does.
std::string createProblem(const std::string& name, const std::string& qmgr) {
  struct stat st {};
  if (lstat(broker::brokerFiles(name).registryEntry.c_str(), &st) == 0) return "broker '" + name + "' exists already";
  // Brokers of one queue manager would share its administration queue.
  for (const std::string& other : brokerNames())
    if (broker::readValue(broker::brokerFiles(other).values, "QueueManagerName") == qmgr)
      return "queue manager '" + qmgr + "' has broker '" + other + "' already";
  return "";
}

int create(const std::string& name, const std::string& qmgr) {
  if (std::string problem = broker::newBrokerNameProblem(name); !problem.empty()) return refuse(problem);
  auto stanza = vx::lookupQMgr(qmgr);
  if (qmgr.empty() || !stanza) return refuse("queue manager '" + qmgr + "' does not exist");
  if (std::string problem = createProblem(name, stanza->name); !problem.empty()) return refuse(problem);
  // The queues are defined before any lock is taken (runvxsc waits for the queue
  // manager, up to its limit); a queue that exists already is kept, so a create
  // that loses a race below has changed nothing but queues the broker would have.
  std::string output;
  std::vector<std::string> locals(std::begin(kBrokerQueues), std::end(kBrokerQueues));
  if (!defineQueues(stanza->name, locals, {kBrokerModelQueue}, &output))
    return refuse("cannot define the broker queues on '" + stanza->name + "':\n" + output);
  // From the checks to the last value written: another create sees this broker whole.
  broker::tools::RegistryLock mine(broker::vxsiRegistry(), name);
  if (!mine.held()) return refuse(mine.problem());
  broker::tools::RegistryLock all(broker::vxsiRegistry());
  if (!all.held()) return refuse(all.problem());
  if (std::string problem = createProblem(name, stanza->name); !problem.empty()) return refuse(problem);
  broker::BrokerFiles f = broker::brokerFiles(name);
  std::string http = f.values + "/HTTPListener";
  bool ok = makeDirectories(f.values, 0755) && makeDirectories(http + "/HTTPConnector", 0755) &&
            makeDirectories(f.workDir, 0700) && makeDirectories(f.plugins64, 0755) &&
            makeDirectories(f.plugins32, 0755) && makeDirectories(f.ipcDir, 0700);
  const std::pair<std::string, std::string> values[] = {
      {"BrokerUUID", broker::newUuid()},
      {"QueueManagerName", stanza->name},
      {"AdminAgentPID", "0"},
      {"DataSourceName", "BRKDB"},
      {"MigrationNeeded", "no"},
      {"VXTrustedQueueManager", "no"},
      {"StatisticsMajorInterval", "60"},
      {"ConfigurationTimeout", "300"},
      {"ConfigurationDelayTimeout", "60"},
      {"PubSubAccessControl", "no"},
      {"UserNameServerQueueManagerName", ""},
      {"FADLevel", "4"},
      // No converters of its own: the value is there, empty, as the broker agent reads it.
      {"converters", ""},
  };
  for (const auto& [value, text] : values) ok = ok && writeValue(f.values, value, text);
  ok = ok && writeValue(http, "traceLevel", "none") && writeValue(http, "traceSize", "1024") &&
       writeValue(http + "/HTTPConnector", "port", "7080") && vx::replaceFile(f.deployment, "", 0644);
  if (!ok) return refuse("cannot write the files of broker '" + name + "'");
  std::printf("Broker '%s' created on queue manager '%s'.\n", name.c_str(), stanza->name.c_str());
  return 0;
}

int deploy(const std::string& name, const std::string& file) {
  if (!broker::validBrokerName(name)) return refuse("broker name '" + name + "' is not one directory name");
  broker::BrokerFiles f = broker::brokerFiles(name);
  auto qmgr = broker::readValue(f.values, "QueueManagerName");
  if (!qmgr) return refuse("broker '" + name + "' does not exist");
  std::ifstream in(file);
  if (!in) return refuse("cannot read " + file);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto deployment = broker::readDeployment(text.str(), &error);
  if (!deployment) return refuse(file + ": " + error);
  // The queues of the deployment's input and output nodes on the broker's queue manager.
  std::set<std::string> queues;
  for (const auto& g : deployment->groups)
    for (const auto& fl : g.flows)
      for (const auto& n : fl.nodes) {
        std::string cls = n.value("class");
        if (cls != "ComOrvVXInputNode" && cls != "ComOrvVXOutputNode") continue;
        std::string target = n.value("queueManagerName");
        if (!target.empty() && target != *qmgr) continue;
        for (const char* attribute : {"queueName", "failureQueueName"}) {
          std::string q = n.value(attribute);
          if (q.empty()) continue;
          if (!vx::isValidName(q)) return refuse("node " + n.label + ": " + attribute + " '" + q + "' is not valid");
          queues.insert(q);
        }
      }
  // Defined before the lock is taken: runvxsc waits for the queue manager.
  std::string output;
  if (!queues.empty() && !defineQueues(*qmgr, {queues.begin(), queues.end()}, {}, &output))
    return refuse("cannot define the deployment's queues on '" + *qmgr + "':\n" + output);
  // A broker that starts meanwhile would run the deployment this one replaces.
  broker::tools::RegistryLock lock(broker::vxsiRegistry(), name);
  if (!lock.held()) return refuse(lock.problem());
  if (!broker::readValue(f.values, "QueueManagerName")) return refuse("broker '" + name + "' does not exist");
  std::string reason;
  const broker::BrokerState state = broker::brokerState(f, &reason);
  if (state == broker::BrokerState::kUnknown) return refuse("broker '" + name + "' cannot be looked at: " + reason);
  if (state == broker::BrokerState::kRunning) {
    // The broker replaces its deployment with it only once every group of it builds.
    broker::tools::DeployOutcome outcome =
        broker::tools::deployToRunningBroker(broker::vxsiRegistry(), name, f, broker::writeDeployment(*deployment), lock);
    if (!outcome.applied) return refuse("broker '" + name + "' " + outcome.text);
    std::printf("Broker '%s' %s.\n", name.c_str(), outcome.text.c_str());
    return 0;
  }
  // A change the broker never completed goes first, so that its next start does
  // not put the deployment before it back over this one.
  broker::tools::restorePreviousDeployment(f);
  if (!vx::replaceFile(f.deployment, broker::writeDeployment(*deployment), 0644))
    return refuse("cannot write " + f.deployment);
  std::printf("Deployment installed for broker '%s'.\n", name.c_str());
  return 0;
}

int remove(const std::string& name) {
  if (!broker::validBrokerName(name)) return refuse("broker name '" + name + "' is not one directory name");
  broker::BrokerFiles f = broker::brokerFiles(name);
  if (!broker::readValue(f.values, "QueueManagerName")) return refuse("broker '" + name + "' does not exist");
  // A broker that starts meanwhile would run without its files.
  broker::tools::RegistryLock mine(broker::vxsiRegistry(), name);
  if (!mine.held()) return refuse(mine.problem());
  broker::tools::RegistryLock all(broker::vxsiRegistry());
  if (!all.held()) return refuse(all.problem());
  if (!broker::readValue(f.values, "QueueManagerName")) return refuse("broker '" + name + "' does not exist");
  std::string reason;
  const broker::BrokerState state = broker::brokerState(f, &reason);
  if (state == broker::BrokerState::kUnknown) return refuse("broker '" + name + "' cannot be looked at: " + reason);
  if (state == broker::BrokerState::kRunning) return refuse("broker '" + name + "' is running");
  nftw(f.workDir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  nftw(f.registryEntry.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  mine.removeFile();
  std::printf("Broker '%s' deleted.\n", name.c_str());
  return 0;
}

int list() {
  for (const std::string& n : brokerNames()) {
    broker::BrokerFiles f = broker::brokerFiles(n);
    auto qmgr = broker::readValue(f.values, "QueueManagerName");
    // A broker this user cannot look at is neither said to run nor to be stopped.
    const broker::BrokerState state = broker::brokerState(f);
    std::printf("%-32s %-48s %s\n", n.c_str(), qmgr.value_or("").c_str(),
                state == broker::BrokerState::kRunning   ? "running"
                : state == broker::BrokerState::kStopped ? "stopped"
                                                         : "unknown");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  broker::tools::failWritesPastFileSizeLimit();
  std::vector<std::string> a(argv + 1, argv + argc);
  // "--" after the verb ends the (here empty) options: "vxsibrk delete -- -b".
  if (a.size() > 1 && a[1] == "--") a.erase(a.begin() + 1);
  if (a.size() == 3 && a[0] == "create") return create(a[1], a[2]);
  if (a.size() == 3 && a[0] == "deploy") return deploy(a[1], a[2]);
  if (a.size() == 2 && a[0] == "delete") return remove(a[1]);
  if (a.size() == 1 && a[0] == "list") return list();
  if (int rc = broker::tools::adminCommand(a); rc >= 0) return rc;
  return usage();
}
