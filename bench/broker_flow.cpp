// Broker flows in process (the flow runner of an execution group):
// - InputComputeOutput: messages per second through input, three compute nodes and
//   output, against the bare middleware calls the same messages need without a
//   broker (get from the input queue, put to the output queue) on the same queues;
//   counter "ratio" = flow rate / bare rate.
// - PluginNode: messages per second through three test plug-in nodes against three
//   compute nodes, both fed by the generator, each timed from when its group is
//   set up (the plug-in loaded); counter "ratio" = plug-in / compute.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bounded_wait.h"
#include "broker/flow/runner.h"
#include "broker/flow/vx_nodes.h"
#include "broker/tools/support.h"
#include "set_up_failed.h"
#include "vx/files.h"
#include "vx/names.h"
#include "vx/vxc.h"
#include "vx_bench_qmgr.h"

namespace {

const char* kQM = "BROKERQM";
constexpr int kBatch = 200;

vx::bench::QueueManagerProcess& process() {
  static vx::bench::QueueManagerProcess p(kQM);
  static bool defined = [] {
    std::string out;
    const double seconds = std::chrono::duration<double>(bench::setUpBound()).count();
    return broker::tools::runProgram({std::string(VX_BIN_DIR) + "/runvxsc", kQM},
                                     "DEFINE QLOCAL(IN.Q)\nDEFINE QLOCAL(OUT.Q)\n", &out, seconds) == 0;
  }();
  if (!defined) bench::setUpFailed("runvxsc did not define IN.Q and OUT.Q");
  return p;
}

std::unique_ptr<broker::Group> runGroup(const std::string& text, const std::string& pluginDir) {
  std::string error;
  auto d = broker::readDeployment(text, &error);
  if (!d) bench::setUpFailed("the deployment was refused: " + error);
  broker::NodeKinds kinds = broker::builtinKinds();
  broker::addVxKinds(kinds, kQM);
  auto group = std::make_unique<broker::Group>("BRK", kQM, "EG", kinds);
  if (!pluginDir.empty()) group->loadPlugins(pluginDir);
  if (!group->apply(d->groups[0], &error)) bench::setUpFailed("the group was not set up: " + error);
  return group;
}

struct Connection {
  Connection() {
    char name[48];
    vx::setField(name, kQM);
    VXCONN(name, &hconn, &cc, &rc);
    in = open("IN.Q", VXOO_OUTPUT | VXOO_INPUT_SHARED);
    out = open("OUT.Q", VXOO_OUTPUT | VXOO_INPUT_SHARED);
  }
  ~Connection() { VXDISC(&hconn, &cc, &rc); }
  VXHOBJ open(const char* queue, VXLONG options) {
    VXOD od = VXOD_DEFAULT;
    vx::setField(od.ObjectName, queue);
    VXHOBJ h = 0;
    VXOPEN(hconn, &od, options, &h, &cc, &rc);
    return h;
  }
  void put(VXHOBJ h, const std::string& body) {
    VXMD md = VXMD_DEFAULT;
    VXPMO pmo = VXPMO_DEFAULT;
    VXPUT(hconn, h, &md, &pmo, static_cast<VXLONG>(body.size()), body.data(), &cc, &rc);
  }
  bool get(VXHOBJ h, VXLONG waitMs) {
    VXMD md = VXMD_DEFAULT;
    VXGMO gmo = VXGMO_DEFAULT;
    gmo.Options = VXGMO_WAIT;
    gmo.WaitInterval = waitMs;
    VXLONG length = 0;
    VXGET(hconn, h, &md, &gmo, sizeof buffer, buffer, &length, &cc, &rc);
    return cc == VXCC_OK;
  }
  VXHCONN hconn = 0;
  VXHOBJ in = 0, out = 0;
  VXLONG cc = 0, rc = 0;
  char buffer[4096];
};

// Seconds for kBatch messages put to IN.Q until all are taken from OUT.Q.
double batch(Connection& c, const std::string& body, const std::function<void()>& between = {}) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBatch; ++i) c.put(c.in, body);
  if (between) between();
  for (int i = 0; i < kBatch; ++i)
    if (!c.get(c.out, 60000)) std::abort();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void InputComputeOutput(benchmark::State& state) {
  process();
  broker::setLogSink([](const std::string&) {});
  const std::string body(64, 'x');
  Connection c;
  // Baseline: the same messages moved by the benchmark itself, get from IN.Q and
  // put to OUT.Q; one untimed round first, as the flow's loop follows its set-up.
  const auto move = [&] {
    for (int i = 0; i < kBatch; ++i) {
      if (!c.get(c.in, 0)) std::abort();
      c.put(c.out, body);
    }
  };
  batch(c, body, move);
  double bare = 0;
  for (int round = 0; round < 3; ++round) bare += batch(c, body, move);
  auto group = runGroup(
      "group EG\nflow F\nnode IN\n class=ComOrvVXInputNode\n queueName=IN.Q\n"
      "node C1\n class=ComOrvComputeNode\nnode C2\n class=ComOrvComputeNode\nnode C3\n class=ComOrvComputeNode\n"
      "node OUT\n class=ComOrvVXOutputNode\n queueName=OUT.Q\n",
      "");
  double flow = 0;
  for (auto _ : state) {
    double seconds = batch(c, body);
    flow += seconds;
    state.SetIterationTime(seconds);
  }
  group->end();
  broker::setLogSink(nullptr);
  double flowRate = kBatch * static_cast<double>(state.iterations()) / flow, bareRate = 3 * kBatch / bare;
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["bare_per_s"] = bareRate;
  state.counters["ratio"] = flowRate / bareRate;
}
BENCHMARK(InputComputeOutput)->UseManualTime()->Unit(benchmark::kMillisecond);

// Seconds per message of the generator's kBatch * 10 messages through three
// nodes of the class, from when the group is set up (its plug-ins loaded):
// the messages that passed during the set-up are not counted.
double generated(const std::string& nodeClass, const std::string& pluginDir) {
  const int count = kBatch * 10;
  std::string node = "node N%\n class=" + nodeClass + "\n";
  std::string nodes;
  for (char n : {'1', '2', '3'}) nodes += std::string(node).replace(node.find('%'), 1, 1, n);
  auto group = runGroup("group EG\nflow F\nnode GEN\n class=ComOrvGeneratorNode\n count=" + std::to_string(count) +
                            "\n" + nodes,
                        pluginDir);
  broker::Flow* flow = group->flow("F");
  const auto start = std::chrono::steady_clock::now();
  const uint64_t before = flow->passed();
  if (!bench::waitUntil([&] { return flow->passed() >= static_cast<uint64_t>(count); }, std::chrono::microseconds(0))) {
    std::fprintf(stderr, "the generated messages did not pass within the bound: %llu of %d\n",
                 static_cast<unsigned long long>(flow->passed()), count);
    std::abort();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  group->end();
  const uint64_t timed = static_cast<uint64_t>(count) - before;
  return timed > 0 ? seconds / static_cast<double>(timed) : 0;
}

void PluginNode(benchmark::State& state) {
  std::string dir = (std::filesystem::temp_directory_path() / "brokerbench.XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) return state.SkipWithError("mkdtemp failed");
  std::ifstream in(BROKER_TEST_PLUGIN64, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  vx::replaceFile(dir + "/zbnptest64.lil", bytes.str(), 0755);
  broker::setLogSink([](const std::string&) {});
  double plugin = 0, compute = 0;
  for (auto _ : state) {
    broker::resetNodeClasses();
    double p = generated("ComOrvTestNode", dir);
    compute += generated("ComOrvComputeNode", "");
    plugin += p;
    state.SetIterationTime(p * kBatch * 10);
  }
  broker::setLogSink(nullptr);
  unlink((dir + "/zbnptest64.lil").c_str());
  rmdir(dir.c_str());
  state.SetItemsProcessed(state.iterations() * kBatch * 10);
  state.counters["ratio"] = compute / plugin;
}
BENCHMARK(PluginNode)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
