// One full sampling cycle of the model against a stand-in queue manager with
// 10,000 queues and 2,000 channels (each with one running instance), answered
// by the test double of the PCF command server in this process.
//
// Measures, for the collection thread only: CPU time per reply (thread CPU
// clock), heap allocations per reply (global operator new calls made on that
// thread), and the process's peak resident memory. The first cycle creates
// every resource; the steady cycle only refreshes them. Baseline: the steady
// cycle, which does the same reply handling without creating resources. The
// smoke test's queue manager has 500 queues and 100 channels.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <ctime>

#include "allocation_counter.h"
#include "smoke_size.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/channel_resource.h"
#include "zvx/model/display_commands.h"
#include "zvx/model/test_command_server.h"
#include "zvx/model/testing/fake_command_server.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/runtime/vx_connection.h"

namespace zvx {
namespace {

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void Cycle(AGFVXManagerResource& r) {
  ++r.CycleCounter;
  auto* manager = new DisplayVXManagerCommand(&r, r.SamplingInterval);
  if (!r.CommandServer->Submit(manager, 1)) delete manager;
  r.CommandServer->ProcessSysCommandMessages(1);
  r.QueueMasks.Collect(r.Queues, &r);
  r.ChannelMasks.Collect(r.Channels, &r);
  for (size_t i = 0; i < r.Channels.entries(); ++i)
    static_cast<ChannelResource*>(r.Channels(i))->Connections().clearAndDestroy();
}

void BM_SamplingCycle(benchmark::State& state) {
  testing::ModelTestEnvironment environment;
  vx::test::Installation installation;
  installation.createAndStart("QMB");
  testing::FakeCommandServer server("QMB");
  testing::FakeObjects objects;
  const int queues = bench::smokeSize(10000, 500), channels = bench::smokeSize(2000, 100);
  for (int i = 0; i < queues; ++i) objects.queues.push_back({"APP.QUEUE." + std::to_string(i), 1, 1, "", ""});
  for (int i = 0; i < channels; ++i) {
    std::string name = "CHL." + std::to_string(i);
    objects.channels.push_back({name, 3});
    objects.instances.push_back({name, 3, "10.1.0." + std::to_string(i % 250)});
  }
  server.SetObjects(objects);

  auto* r = new AGFVXManagerResource("QMB", "SYSTEM.DEFAULT.LOCAL.QUEUE");
  pAGFVXManagerResource = r;
  r->SamplingInterval = 6000;  // generous: the stand-in runs on a scaled clock
  r->Connection = new VXInterface("QMB");
  r->CommandServer =
      new SystemCommandServer("SYSTEM.ADMIN.COMMAND.QUEUE", "SYSTEM.DEFAULT.LOCAL.QUEUE", nullptr, r->Connection);
  r->SetFunctionLevel();
  const bool steady = state.range(0) == 1;
  if (steady) Cycle(*r);

  double cpu = 0;
  long allocations = 0, replies = 0;
  for (auto _ : state) {
    long repliesBefore = server.RepliesSent();
    long allocationsBefore = ThreadAllocations();
    double cpuBefore = ThreadCpuSeconds();
    Cycle(*r);
    cpu += ThreadCpuSeconds() - cpuBefore;
    allocations += ThreadAllocations() - allocationsBefore;
    replies += server.RepliesSent() - repliesBefore;
    if (!steady) {
      state.PauseTiming();
      r->Queues.clearAndDestroy();
      r->Channels.clearAndDestroy();
      state.ResumeTiming();
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["replies_per_cycle"] = static_cast<double>(replies) / static_cast<double>(state.iterations());
  state.counters["agent_cpu_us_per_reply"] = replies ? cpu * 1e6 / static_cast<double>(replies) : 0;
  state.counters["allocations_per_reply"] = replies ? static_cast<double>(allocations) / static_cast<double>(replies) : 0;
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  pAGFVXManagerResource = nullptr;
  delete r;
}
// 0: first cycle (resources created), 1: steady cycle (resources refreshed).
BENCHMARK(BM_SamplingCycle)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zvx

BENCHMARK_MAIN();
