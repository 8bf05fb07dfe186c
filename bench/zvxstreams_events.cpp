// Events per second through the event-queue reader (AGFEventQueue::GetEvents)
// against a stand-in queue manager: batches of 200 queue-full events on the
// performance event queue, read with 0, 1 and 10 open QMEVENTP situation
// requests (the dispatcher pushing at once, or off without requests) and the
// event log on. Baseline: a bare get loop over the same messages on the same
// queue; each reader run also states its time per event as a ratio to it
// ("vs_bare_get").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx/access/get_manager.h"
#include "zvx/access/manager_summary.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/vx_connection.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_open_queue.h"
#include "zvx/runtime/vx_options.h"
#include "zvx/streams/event_queues.h"
#include "zvx/streams/manager_streams.h"
#include "zvx/streams/pure_events.h"
#include "zvx/streams/testing/event_test_support.h"
#include "zvx/streams/testing/history_test_bed.h"
#include "zvx_qmeventp.h"

namespace zvx {
namespace {

constexpr const char* kQM = "QMBENCHEV";
constexpr const char* kPerf = "SYSTEM.ADMIN.PERFM.EVENT";
constexpr int kBatch = 200;
constexpr long kRemove = VXOO_INPUT_EXCLUSIVE | VXOO_SAVE_ALL_CONTEXT;

double bareSecondsPerEvent = 0;

class Setting {
 public:
  Setting() {
    installation_ = std::make_unique<vx::test::Installation>();
    installation_->createAndStart(kQM);
    history_ = std::make_unique<testing::HistoryTestBed>();
    history_->config().EventLogDir = history_->dir();
    history_->config().EventLogSize = 100000;
    connection_ = std::make_unique<VXInterface>(kQM);
    resource_ = std::make_unique<AGFVXManagerResource>(kQM, "ZVX.BENCH.REPLY");
    resource_->Streams = &streams_;
    pAGFVXManagerResource = resource_.get();
    ZVX_GetManager_Data& summary = ZVX_ManagerSummary();
    std::memset(summary.qmname, ' ', sizeof summary.qmname);
    std::memcpy(summary.qmname, kQM, std::strlen(kQM));
    testing::RegisterEventTable();
    setQMEventPush(zvx_qmeventp_manager::EventArrived);
    event_ = testing::NewEvent({});
    testing::AddString(*event_, 2015, kQM, 48);
    testing::AddString(*event_, 2016, "APP.QUEUE", 48);
    for (long id : {36L, 37L, 38L}) event_->NewParameter(id, 5L);
  }
  void putBatch() {
    VXOpenQueue queue(connection_.get(), kPerf, VXOO_OUTPUT);
    VXPutMessageOptions options(VXPMO_NO_SYNCPOINT, 0);
    for (int i = 0; i < kBatch; ++i) queue.Put(*event_, options, nullptr, nullptr, nullptr);
    MAGFExceptionHandler::Get()->Remove();
  }
  VXInterface& connection() { return *connection_; }
  AGFVXManagerResource& resource() { return *resource_; }

 private:
  std::unique_ptr<vx::test::Installation> installation_;
  std::unique_ptr<testing::HistoryTestBed> history_;
  std::unique_ptr<VXInterface> connection_;
  ZVX_ManagerStreams streams_;
  std::unique_ptr<AGFVXManagerResource> resource_;
  std::unique_ptr<PCFMessage> event_;
};

// Made by the first benchmark that needs it; main destroys it once the runs
// are over, which ends its queue manager and removes its root (at exit would
// be too late: the binding's per-thread state is gone by then).
std::unique_ptr<Setting> gSetting;

Setting& setting() {
  if (gSetting == nullptr) gSetting = std::make_unique<Setting>();
  return *gSetting;
}

void BM_GetEvents(benchmark::State& state) {
  Setting& s = setting();
  ZVX_PureEvents events;
  pZVX_PureEvents = &events;
  std::vector<std::unique_ptr<testing::SituationRequest>> requests;
  for (int i = 0; i < state.range(0); ++i)
    requests.push_back(std::make_unique<testing::SituationRequest>("BENCH_SIT_" + std::to_string(i)));
  events.SetInitWaitTime(0);
  BSS1_Sleep(121);
  events.PostInitSignalProcessor();  // pushing at once, or off without requests
  AGFEventQueue reader(&s.connection(), kPerf, nullptr, kRemove);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.putBatch();
    const auto started = std::chrono::steady_clock::now();
    state.ResumeTiming();
    reader.GetEvents();
    state.PauseTiming();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    s.resource().EventMessages.list.clearAndDestroy();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  if (bareSecondsPerEvent > 0 && state.iterations() > 0)
    state.counters["vs_bare_get"] = seconds / static_cast<double>(state.iterations() * kBatch) / bareSecondsPerEvent;
  pZVX_PureEvents = nullptr;
}

// Runs the baseline once more outside the framework's timing, to state the ratio.
void BM_BareGetLoopForRatio(benchmark::State& state) {
  Setting& s = setting();
  VXOpenQueue queue(&s.connection(), kPerf, kRemove);
  VXMessage message(1024);
  VXGetMessageOptions options(VXGMO_NO_SYNCPOINT | VXGMO_FAIL_IF_QUIESCING | VXGMO_CONVERT, -1);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.putBatch();
    const auto started = std::chrono::steady_clock::now();
    state.ResumeTiming();
    for (;;) {
      queue.GetAny(options, message);
      if (!MAGFExceptionHandler::Get()->IsOK()) break;
    }
    state.PauseTiming();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    MAGFExceptionHandler::Get()->Remove();
    state.ResumeTiming();
  }
  if (state.iterations() > 0) bareSecondsPerEvent = seconds / static_cast<double>(state.iterations() * kBatch);
  state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_BareGetLoopForRatio)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GetEvents)->Arg(0)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace zvx

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  zvx::gSetting.reset();
  benchmark::Shutdown();
  return 0;
}
