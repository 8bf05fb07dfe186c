// Morvenex BROKER GROUP: one execution group of a broker, driven by qfnbroker over
// the channel on descriptor 3 (flow/channel.h). Built in 64 bits as "Morvenex" and
// in 32 bits as "Morvenex32", which names its process itself because it may run
// under an emulator. "Morvenex --check BROKER GROUP FILE" builds the group of the
// deployment FILE with the broker's plug-ins, starts nothing, prints why it cannot
// be built on a line "refused: TEXT" and exits 1, or exits 0.
#include <signal.h>
#include <sys/prctl.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "agf/standard_streams.h"
#include "broker/flow/channel.h"
#include "broker/flow/runner.h"
#include "broker/paths.h"
#if BROKER_WITH_VX
#include "broker/flow/vx_nodes.h"
#endif

namespace {

std::optional<broker::DeployGroup> readGroup(const std::string& file, const std::string& name, std::string* error) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  auto deployment = broker::readDeployment(text.str(), error);
  if (!deployment) return std::nullopt;
  const broker::DeployGroup* group = deployment->findGroup(name);
  if (group == nullptr) {
    *error = "group " + name + " is not in the deployment";
    return std::nullopt;
  }
  return *group;
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
#if BROKER_32
  prctl(PR_SET_NAME, "Morvenex32", 0, 0, 0);
  const bool thirtyTwo = true;
#else
  const bool thirtyTwo = false;
#endif
  const bool check = argc == 5 && std::string(argv[1]) == "--check";
  if (argc != 3 && !check) {
    broker::logError("main", "usage: Morvenex BROKER GROUP | Morvenex --check BROKER GROUP FILE");
    return 2;
  }
  const std::string brokerName = argv[check ? 2 : 1], groupName = argv[check ? 3 : 2];
  broker::BrokerFiles files = broker::brokerFiles(brokerName);
  std::string qmgr = broker::readValue(files.values, "QueueManagerName").value_or("");
  broker::NodeKinds kinds = broker::builtinKinds();
#if BROKER_WITH_VX
  broker::addVxKinds(kinds, qmgr);
#endif
  std::string error;
  auto definition = readGroup(check ? argv[4] : files.deployment, groupName, &error);
  if (check) {
    bool ok = definition.has_value();
    if (ok) {
      broker::Switches switches;
      std::string ignored;
      switches.apply(definition->attributes, &ignored);
      // A check run that hangs, for the tests of its time limit.
      if (switches.stopCheck) raise(SIGSTOP);
      broker::setGroupSwitches(switches);
      broker::Group group(brokerName, qmgr, groupName, std::move(kinds));
      group.loadPlugins(thirtyTwo ? files.plugins32 : files.plugins64);
      ok = group.check(*definition, &error);
    }
    if (!ok) std::printf("\nrefused: %s\n", error.c_str());
    return ok ? 0 : 1;
  }
  if (!definition) {
    broker::writeLine(broker::kChannelFd, "failed " + error);
    return 1;
  }
  broker::Switches switches;
  switches.apply(definition->attributes, &error);
  broker::setGroupSwitches(switches);
  broker::Group group(brokerName, qmgr, groupName, std::move(kinds));
  group.loadPlugins(thirtyTwo ? files.plugins32 : files.plugins64);
  bool ok = group.apply(*definition, &error);
  broker::writeLine(broker::kChannelFd, ok ? "ready" : "failed " + error);
  broker::logInfo("main", "group " + groupName + (ok ? " ready" : " failed: " + error));
  std::string line;
  while (broker::readLine(broker::kChannelFd, line)) {
    if (line == "end") break;
    std::string reply = "ok";
    if (line == "deploy") {
      error.clear();
      auto next = readGroup(files.deployment, groupName, &error);
      if (!next || !group.apply(*next, &error)) reply = "error " + error;
    } else if (line.rfind("start ", 0) == 0) {
      if (!group.startFlow(line.substr(6))) reply = "error no flow " + line.substr(6);
    } else if (line.rfind("accounting ", 0) == 0) {
      // accounting KIND FLOW: the flow's counts, or none when it does not count that kind.
      const size_t blank = line.find(' ', 11);
      auto kind = broker::kindFromWord(line.substr(11, blank == std::string::npos ? blank : blank - 11));
      if (kind && blank != std::string::npos) {
        std::vector<broker::FlowCount> counts;
        if (auto count = group.takeAccounting(*kind, line.substr(blank + 1))) counts.push_back(std::move(*count));
        if (!broker::writeData(broker::kChannelFd, broker::writeCounts(counts)))
          broker::writeLine(broker::kChannelFd, "error the accounting counts are longer than 16 MiB");
        continue;
      }
      reply = "error accounting takes snapshot or archive and a flow";
    } else if (line.rfind("stop ", 0) == 0) {
      if (!group.stopFlow(line.substr(5))) reply = "error no flow " + line.substr(5);
    } else {
      reply = "error unknown request";
    }
    broker::writeLine(broker::kChannelFd, reply);
  }
  group.end();
  broker::logInfo("main", "group " + groupName + " ended");
  return 0;
}
