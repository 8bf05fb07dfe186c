// The monitoring node's cost in a running flow: generator, monitoring node,
// compute node, against the same flow with a plain pass-through node (a compute
// node) in the monitoring node's place, and against the flow without a node
// there, in the flow runner of the broker stand-in (execution groups in this
// process, the plug-in "zbnpnode64.lil" loaded from a private directory).
// Arguments: statistics (1 on: activateNode=yes; 0 off: activateNode=no),
// flow instances (1 or 8 threads) and execution groups (1 or 2, each with its
// own flow, both counting into the broker's one segment).
// Counters, per message:
//   "added_ns"      wall time with the monitoring node minus with the plain node:
//                   the node's own cost (the broker's handling of any node,
//                   which times and counts every node it runs, is in both);
//   "added_cpu_ns"  the same in the process's CPU time, which a loaded machine
//                   disturbs less than the wall time;
//   "node_ns"       wall time with the monitoring node minus without a node:
//                   the node's cost with the broker's handling of a node;
//   "ratio"         wall time with the monitoring node / with the plain node.
// Each flow is timed from when its execution groups are set up (the plug-in
// loaded, the flows applied); the messages that passed before are not counted.
// The smoke test's flows generate 500 messages per execution group.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bounded_wait.h"
#include "broker/deployment.h"
#include "broker/flow/runner.h"
#include "broker/host.h"
#include "set_up_failed.h"
#include "smoke_size.h"
#include "zbn/model/testing/model_root.h"

namespace {

const long kMessagesPerGroup = bench::smokeSize(20000, 500);

// The private root: configuration, registry with the broker's uuid, plug-in directory.
const std::string& pluginDirectory() {
  static const std::string directory = [] {
    zbn::testing::ModelRoot& root = zbn::testing::ModelRoot::get();
    root.setConfiguration("");
    std::string registry = root.root() + "/vxsi";
    setenv("VXSI_REGISTRY", registry.c_str(), 1);
    zbn::testing::ModelRoot::writeFile(registry + "/registry/BRK/BrokerUUID", "bench-flow-broker\n");
    std::ifstream in(ZBNPNODE64, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string plugins = root.root() + "/plugins";
    zbn::testing::ModelRoot::writeFile(plugins + "/zbnpnode64.lil", bytes.str());
    return plugins;
  }();
  return directory;
}

// What stands between the generator and the compute node.
enum class Middle { kNothing, kPlainNode, kMonitoringNode };

std::string definition(const std::string& group, long instances, int statistics, Middle middle) {
  std::string text = "group " + group + "\nflow F\n additionalInstances=" + std::to_string(instances - 1) +
                     "\nnode GEN\n class=ComOrvGeneratorNode\n count=" + std::to_string(kMessagesPerGroup) + "\n";
  if (middle == Middle::kMonitoringNode) {
    text += "node MON\n class=ComPellamMonitorNode\n type=other\n eventMessage=\n collectQueueTime=no\n"
            " subFlowName=\n activateNode=" +
            std::string(statistics != 0 ? "yes" : "no") + "\n";
  } else if (middle == Middle::kPlainNode) {
    text += "node MON\n class=ComOrvComputeNode\n";
  }
  return text + "node C\n class=ComOrvComputeNode\n";
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Cost {
  double wall = 0;      // seconds from the flows' start until every group's flow passed its messages
  double cpu = 0;       // the process's CPU seconds meanwhile
  double messages = 0;  // the messages that passed meanwhile
  Cost& operator+=(const Cost& other) {
    wall += other.wall;
    cpu += other.cpu;
    messages += other.messages;
    return *this;
  }
  double wallPerMessage() const { return messages > 0 ? wall / messages : 0; }
  double cpuPerMessage() const { return messages > 0 ? cpu / messages : 0; }
};

uint64_t passed(const std::vector<std::unique_ptr<broker::Group>>& groups) {
  uint64_t count = 0;
  for (const auto& group : groups) {
    broker::Flow* flow = group->flow("F");
    count += flow->passed() + flow->failed();
  }
  return count;
}

Cost run(long instances, long groups, int statistics, Middle middle) {
  const bool monitored = middle == Middle::kMonitoringNode;
  broker::resetNodeClasses();
  std::vector<std::unique_ptr<broker::Group>> running;
  for (long g = 0; g < groups; ++g) {
    std::string name = "EG" + std::to_string(g + 1);
    std::string error;
    auto deployed = broker::readDeployment(definition(name, instances, statistics, middle), &error);
    if (!deployed) bench::setUpFailed("the deployment was refused: " + error);
    auto group = std::make_unique<broker::Group>("BRK", "", name, broker::builtinKinds());
    // The node classes are process-wide: the first group defines them.
    if (monitored && g == 0) group->loadPlugins(pluginDirectory());
    if (!group->apply(deployed->groups[0], &error)) bench::setUpFailed("the group was not set up: " + error);
    running.push_back(std::move(group));
  }
  // Measured from here: the groups' set-up (the plug-in's loading with the
  // monitoring node) is not the node's cost per message. The messages that
  // passed during the set-up are not counted.
  const double cpuStart = cpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  const uint64_t before = passed(running);
  for (auto& group : running) {
    broker::Flow* flow = group->flow("F");
    // Short sleeps, not a spin: the waiting thread leaves the cores to the flows.
    const bool through = bench::waitUntil(
        [&] { return flow->passed() + flow->failed() >= static_cast<uint64_t>(kMessagesPerGroup); },
        std::chrono::microseconds(50));
    if (!through || flow->failed() != 0) {
      std::fprintf(stderr, "the flow did not pass every message within the bound: %llu passed, %llu failed\n",
                   static_cast<unsigned long long>(flow->passed()), static_cast<unsigned long long>(flow->failed()));
      std::abort();
    }
  }
  Cost cost;
  cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cost.cpu = cpuSeconds() - cpuStart;
  cost.messages = static_cast<double>(passed(running) - before);
  for (auto& group : running) group->end();
  return cost;
}

void BM_MonitoredFlow(benchmark::State& state) {
  const int statistics = static_cast<int>(state.range(0));
  const long instances = state.range(1), groups = state.range(2);
  pluginDirectory();
  broker::setLogSink([](const std::string&) {});
  Cost with, plain, without;
  for (auto _ : state) {
    without += run(instances, groups, statistics, Middle::kNothing);
    plain += run(instances, groups, statistics, Middle::kPlainNode);
    const Cost monitored = run(instances, groups, statistics, Middle::kMonitoringNode);
    with += monitored;
    state.SetIterationTime(monitored.wall);
  }
  broker::setLogSink(nullptr);
  state.SetItemsProcessed(static_cast<int64_t>(with.messages));
  state.counters["ratio"] = plain.wallPerMessage() > 0 ? with.wallPerMessage() / plain.wallPerMessage() : 0;
  state.counters["added_ns"] = (with.wallPerMessage() - plain.wallPerMessage()) * 1e9;
  state.counters["added_cpu_ns"] = (with.cpuPerMessage() - plain.cpuPerMessage()) * 1e9;
  state.counters["node_ns"] = (with.wallPerMessage() - without.wallPerMessage()) * 1e9;
}
BENCHMARK(BM_MonitoredFlow)
    ->ArgNames({"statistics", "instances", "groups"})
    ->ArgsProduct({{1, 0}, {1, 8}, {1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
