// The statistics histories over the queue manager of the model's cycle
// benchmark (10,000 queues, 2,000 receiver channels with one running instance
// each, answered by the PCF test double in this process), AGGRHIST 15.
//
// Per steady cycle, on the collection thread's CPU clock: the model's steady
// cycle (the baseline, as bench/zvxmodel_cycle.cpp measures it) and the
// histories' share (CollectHistory for every queue and channel, then CleanUp
// of both lists); the counters state both per resource and their ratio.
// BM_QueueWalk states the resource-lock hold time of a mode-1/mode-2 walk
// (StatType 0) over the queue histories per 1,000 queues. The smoke test's
// queue manager has 500 queues and 100 channels.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "smoke_size.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/channel_resource.h"
#include "zvx/model/display_commands.h"
#include "zvx/model/queue_resource.h"
#include "zvx/model/testing/fake_command_server.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/vx_connection.h"
#include "zvx/streams/manager_streams.h"
#include "zvx/streams/stat_readers.h"

namespace zvx {
namespace {

const int kQueues = bench::smokeSize(10000, 500);
const int kChannels = bench::smokeSize(2000, 100);

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The model's cycle, as the model's benchmark runs it (connections are left
// for the channel histories, which consume them).
void ModelCycle(AGFVXManagerResource& r) {
  ++r.CycleCounter;
  auto* manager = new DisplayVXManagerCommand(&r, r.SamplingInterval);
  if (!r.CommandServer->Submit(manager, 1)) delete manager;
  r.CommandServer->ProcessSysCommandMessages(1);
  r.QueueMasks.Collect(r.Queues, &r);
  r.ChannelMasks.Collect(r.Channels, &r);
}

void HistoryCycle(AGFVXManagerResource& r, ZVX_ManagerStreams& streams) {
  for (size_t i = 0; i < r.Queues.entries(); ++i)
    streams.QueueHistories.CollectHistory(static_cast<QueueResource*>(r.Queues(i)), r.CycleCounter);
  streams.QueueHistories.CleanUp(&r);
  for (size_t i = 0; i < r.Channels.entries(); ++i)
    streams.ChannelHistories.CollectHistory(static_cast<ChannelResource*>(r.Channels(i)), r.Channels(i)->ResourceSubtype(),
                                            r.CycleCounter);
  streams.ChannelHistories.CleanUp(&r);
}

struct Bed {
  Bed() {
    installation.createAndStart("QMS");
    server = std::make_unique<testing::FakeCommandServer>("QMS");
    testing::FakeObjects objects;
    for (int i = 0; i < kQueues; ++i) objects.queues.push_back({"APP.QUEUE." + std::to_string(i), 1, 1, "", ""});
    for (int i = 0; i < kChannels; ++i) {
      std::string name = "CHL." + std::to_string(i);
      objects.channels.push_back({name, 3});
      objects.instances.push_back({name, 3, "10.1.0." + std::to_string(i % 250)});
    }
    server->SetObjects(objects);
    pAGFBaseContainer = &config;
    r = new AGFVXManagerResource("QMS", "SYSTEM.DEFAULT.LOCAL.QUEUE");
    pAGFVXManagerResource = r;
    r->AGGRHIST = 15;
    r->Streams = &streams;
    r->SamplingInterval = 60000;  // generous: the stand-in runs on a scaled clock, the machine may be loaded
    r->Connection = new VXInterface("QMS");
    r->CommandServer =
        new SystemCommandServer("SYSTEM.ADMIN.COMMAND.QUEUE", "SYSTEM.DEFAULT.LOCAL.QUEUE", nullptr, r->Connection);
    r->SetFunctionLevel();
    r->ResourceLock.get(LockExclusive, WaitForLock);
    // The first cycle makes every resource and history; the measured ones are steady.
    ModelCycle(*r);
    HistoryCycle(*r, streams);
  }
  ~Bed() {
    r->ResourceLock.release(LockExclusive);
    r->Streams = nullptr;
    pAGFVXManagerResource = nullptr;
    delete r;
    pAGFBaseContainer = nullptr;
  }
  testing::ModelTestEnvironment environment;
  vx::test::Installation installation;
  std::unique_ptr<testing::FakeCommandServer> server;
  AGFBaseContainer config;
  ZVX_ManagerStreams streams;
  AGFVXManagerResource* r = nullptr;
};

void BM_SteadyCycleWithHistories(benchmark::State& state) {
  Bed bed;
  double cycleCpu = 0, historyCpu = 0;
  for (auto _ : state) {
    double before = ThreadCpuSeconds();
    ModelCycle(*bed.r);
    const double between = ThreadCpuSeconds();
    HistoryCycle(*bed.r, bed.streams);
    const double after = ThreadCpuSeconds();
    cycleCpu += between - before;
    historyCpu += after - between;
  }
  const double resources = static_cast<double>(bed.r->Queues.entries() + bed.r->Channels.entries());
  const double n = static_cast<double>(state.iterations());
  state.counters["resources"] = resources;
  state.counters["cycle_cpu_us_per_resource"] = cycleCpu * 1e6 / n / resources;
  state.counters["histories_cpu_us_per_resource"] = historyCpu * 1e6 / n / resources;
  state.counters["histories_to_cycle_ratio"] = cycleCpu > 0 ? historyCpu / cycleCpu : 0;
}
BENCHMARK(BM_SteadyCycleWithHistories)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QueueWalk(benchmark::State& state) {
  Bed bed;
  char none[] = "";
  double held = 0;
  long walked = 0;
  for (auto _ : state) {
    bed.r->ResourceLock.release(LockExclusive);
    const auto start = std::chrono::steady_clock::now();
    bed.r->ResourceLock.get(LockExclusive, WaitForLock);
    ZVX_GetQueueStatistics_Data* result = nullptr;
    void* cursor = nullptr;
    ZVX_GetQueueStatistics(none, nullptr, &result, StatCurrent, &cursor, 1, nullptr);
    while (result != nullptr) {
      ++walked;
      ZVX_GetQueueStatistics(none, nullptr, &result, StatCurrent, &cursor, 2, nullptr);
    }
    held += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["lock_held_ms_per_1000_queues"] = walked > 0 ? held * 1e3 / (static_cast<double>(walked) / 1000.0) : 0;
}
BENCHMARK(BM_QueueWalk)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zvx

BENCHMARK_MAIN();
