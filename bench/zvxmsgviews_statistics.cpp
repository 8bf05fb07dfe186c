// Message statistics against a stand-in queue manager, with the agent's
// collection thread running in this process, over one queue of 100,000
// messages with all-distinct correlation ids (ZVX_BENCH_MESSAGES gives
// another count for a quick run):
//   BM_StatisticsUngrouped  collectStatistics with grouping 0: one browse step
//                           (a hand-over to the collection thread) per message,
//                           its age and priority into one sample;
//   BM_StatisticsByCorrelId the same with grouping 1: every message its own
//                           group, found or added in the 51-bucket hash table;
//   BM_SummaryBrowse        baseline: QMMSG_SUM's browse of the same queue,
//                           each message's row filled.
// The ratios state time per message against the summary browse.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "clock/clock.h"
#include "ratio_reporter.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx/agent/testing/collection_thread_bed.h"
#include "vx/vxc.h"
#include "zvx/access/free_data.h"
#include "zvx/access/message_statistics_collector.h"
#include "zvx/access/msg_manipulate.h"
#include "zvx/access/origin_node.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/requests/message_man_request.h"
#include "zvx/requests/message_statistics_receiver.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/vx_message.h"
#include "zvx_qmmsg_sum_agent.h"

namespace zvx {
namespace {

constexpr char kQMgr[] = "QMSB";
constexpr char kQueue[] = "BENCH.STATS";

const double kAgentScale = [] {
  setenv("AGF_TIME_SCALE", "1", 1);
  return agf::timeScale();
}();

int Messages() {
  static const int count = [] {
    const char* text = std::getenv("ZVX_BENCH_MESSAGES");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : 100000;
  }();
  return count;
}

class StatisticsBed {
 public:
  StatisticsBed() {
    installation_.createAndStart(kQMgr);
    installation_.run("strvxcsv", {kQMgr});
    installation_.run("runvxsc", {kQMgr}, "DEFINE QLOCAL(BENCH.STATS) MAXDEPTH(" + std::to_string(Messages() + 1000) + ")\n");
    putDistinct();
    agent_ = std::make_unique<zvx::testing::CollectionThreadBed>(kQMgr);
  }
  ZVX_Originnode_Data* origin() const { return agent_->origin(); }
  ZVX_MessageStatisticsCollector& engine() { return engine_; }

 private:
  // The messages, each with a correlation id of its own.
  void putDistinct() {
    VXHCONN hconn = 0;
    VXHOBJ hobj = 0;
    VXLONG cc = 0, reason = 0;
    VXCONN(kQMgr, &hconn, &cc, &reason);
    VXOD od = VXOD_DEFAULT;
    std::memset(od.ObjectName, ' ', sizeof od.ObjectName);
    std::memcpy(od.ObjectName, kQueue, std::strlen(kQueue));
    VXOPEN(hconn, &od, VXOO_OUTPUT, &hobj, &cc, &reason);
    for (int i = 0; i < Messages(); ++i) {
      VXMD md = VXMD_DEFAULT;
      std::memcpy(md.CorrelId, &i, sizeof i);
      md.CorrelId[sizeof i] = 0xAB;
      VXPMO pmo = VXPMO_DEFAULT;
      pmo.Options = VXPMO_NO_SYNCPOINT;
      VXPUT(hconn, hobj, &md, &pmo, 8, "message.", &cc, &reason);
    }
    VXCLOSE(hconn, &hobj, 0, &cc, &reason);
    VXDISC(&hconn, &cc, &reason);
  }

  vx::test::Installation installation_;
  std::unique_ptr<zvx::testing::CollectionThreadBed> agent_;  // after the queue manager, ended before it
  ZVX_MessageStatisticsCollector engine_;
};

StatisticsBed& Bed() {
  static StatisticsBed bed;
  return bed;
}

class Counting : public MessageStatisticsReceiver {
 public:
  void returnSample(const ZVX_MessageStatisticsSample* sample) override {
    ++samples;
    messages += sample->getTotalMessages();
  }
  int samples = 0;
  long messages = 0;
};

void runStatistics(benchmark::State& state, QMMSG_STAT_Groupmech grouping, int expectedSamples) {
  StatisticsBed& bed = Bed();
  for (auto _ : state) {
    Counting counting;
    bed.engine().collectStatistics(kQMgr, kQueue, "", grouping, 12000, 0, bed.origin(), &counting);
    if (counting.messages != Messages() || counting.samples != expectedSamples) {
      state.SkipWithError("the statistics did not count every message");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * Messages());
}

void BM_StatisticsUngrouped(benchmark::State& state) { runStatistics(state, kGroupNone, 1); }
BENCHMARK(BM_StatisticsUngrouped)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_StatisticsByCorrelId(benchmark::State& state) { runStatistics(state, kGroupByCorrelId, Messages()); }
BENCHMARK(BM_StatisticsByCorrelId)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_SummaryBrowse(benchmark::State& state) {
  StatisticsBed& bed = Bed();
  zvx_qmmsg_sum_data_t row;
  std::memset(&row, ' ', sizeof row);
  for (auto _ : state) {
    char name[49] = "BENCH.STATS";
    MessageManRequest* request = nullptr;
    int rows = 0;
    if (ZVX_MsgManipulate(&request, 6, bed.origin(), name, nullptr, nullptr, nullptr, "", nullptr, nullptr) == 0) {
      while (ZVX_MsgManipulate(&request, 7, bed.origin(), nullptr, nullptr, nullptr, nullptr, "", nullptr, nullptr) ==
             0) {
        VXMessage* message = request->Results().get();
        if (message == nullptr) break;
        FillMessageSummaryRow(row, *message);
        delete message;
        ++rows;
      }
      ZVX_MsgManipulate(&request, 8, bed.origin(), nullptr, nullptr, nullptr, nullptr, "", nullptr, nullptr);
    }
    ZVX_FreeData(request);
    if (rows != Messages()) {
      state.SkipWithError("the browse did not see every message");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * Messages());
}
BENCHMARK(BM_SummaryBrowse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace zvx

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {
    {"BM_StatisticsUngrouped", "BM_SummaryBrowse"},
    {"BM_StatisticsByCorrelId", "BM_SummaryBrowse"},
  });
}
