// The monitoring node's cost in a running flow: generator, monitoring node,
// compute node, against the same flow without the monitoring node, in the
// flow runner of the broker stand-in (execution groups in this process, the
// plug-in "zbnpnode64.lil" loaded from a private directory).
// Arguments: statistics (1 on: activateNode=yes; 0 off: activateNode=no),
// flow instances (1 or 8 threads) and execution groups (1 or 2, each with its
// own flow, both counting into the broker's one segment).
// Counters: "ratio" = time with the node / time without it, "added_ns" = the
// time the node adds per message.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "broker/deployment.h"
#include "broker/flow/runner.h"
#include "broker/host.h"
#include "zbn/model/testing/model_root.h"

namespace {

constexpr long kMessagesPerGroup = 20000;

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

std::string definition(const std::string& group, long instances, int statistics, bool monitored) {
  std::string text = "group " + group + "\nflow F\n additionalInstances=" + std::to_string(instances - 1) +
                     "\nnode GEN\n class=ComOrvGeneratorNode\n count=" + std::to_string(kMessagesPerGroup) + "\n";
  if (monitored) {
    text += "node MON\n class=ComPellamMonitorNode\n type=other\n eventMessage=\n collectQueueTime=no\n"
            " subFlowName=\n activateNode=" +
            std::string(statistics != 0 ? "yes" : "no") + "\n";
  }
  return text + "node C\n class=ComOrvComputeNode\n";
}

// Seconds until every group's flow passed its messages.
double run(long instances, long groups, int statistics, bool monitored) {
  broker::resetNodeClasses();
  std::vector<std::unique_ptr<broker::Group>> running;
  auto start = std::chrono::steady_clock::now();
  for (long g = 0; g < groups; ++g) {
    std::string name = "EG" + std::to_string(g + 1);
    std::string error;
    auto deployed = broker::readDeployment(definition(name, instances, statistics, monitored), &error);
    if (!deployed) std::abort();
    auto group = std::make_unique<broker::Group>("BRK", "", name, broker::builtinKinds());
    // The node classes are process-wide: the first group defines them.
    if (monitored && g == 0) group->loadPlugins(pluginDirectory());
    if (!group->apply(deployed->groups[0], &error)) std::abort();
    running.push_back(std::move(group));
  }
  for (auto& group : running) {
    broker::Flow* flow = group->flow("F");
    while (flow->passed() + flow->failed() < static_cast<uint64_t>(kMessagesPerGroup)) std::this_thread::yield();
    if (flow->failed() != 0) std::abort();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (auto& group : running) group->end();
  return seconds;
}

void BM_MonitoredFlow(benchmark::State& state) {
  const int statistics = static_cast<int>(state.range(0));
  const long instances = state.range(1), groups = state.range(2);
  pluginDirectory();
  broker::setLogSink([](const std::string&) {});
  double with = 0, without = 0;
  for (auto _ : state) {
    without += run(instances, groups, statistics, false);
    double seconds = run(instances, groups, statistics, true);
    with += seconds;
    state.SetIterationTime(seconds);
  }
  broker::setLogSink(nullptr);
  const double messages = static_cast<double>(state.iterations() * groups * kMessagesPerGroup);
  state.SetItemsProcessed(static_cast<int64_t>(messages));
  state.counters["ratio"] = with / without;
  state.counters["added_ns"] = (with - without) * 1e9 / messages;
}
BENCHMARK(BM_MonitoredFlow)
    ->ArgNames({"statistics", "instances", "groups"})
    ->ArgsProduct({{1, 0}, {1, 8}, {1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
