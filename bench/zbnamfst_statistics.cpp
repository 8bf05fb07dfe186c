// The flow-statistics sub-collector of the broker agent over a broker of
// 20,000 monitoring nodes (80 groups of 10 flows of 25 nodes, 20 of each
// flow's nodes in two sub-flows), whose statistics area a writer process of
// the plug-in build of the data model fills; printed as ratios after the
// usual table:
//   - BM_FullCycle: one full cycle of ZBN_MFlow_Statistics: the read of the
//     statistics area into the current snapshot, the snapshot roles, the
//     agent-only data and the flows' sub-flows (no self-discovery runs here,
//     so the groups' process data are looked up in nothing);
//     baseline BM_PlainAreaCopy: a plain copy of the area's used bytes.
//   - BM_NodeSample/sorted:0 and /sorted:1: a ZBNTSTFN sample of every node as
//     the framework takes it (the row getter under the data lock, the rows in
//     the filler's or in name order, the table's AddData into the request's
//     rows); baseline BM_PlainRowCopy: a plain copy of the same rows.
// The smoke test's broker has 1,000 nodes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agf/framework_internal.h"
#include "agf/requests.h"
#include "ratio_reporter.h"
#include "smoke_size.h"
#include "tree_writer.h"
#include "zbn/broker/testing/known_broker_collector.h"
#include "zbn/broker/flow_statistics.h"
#include "zbn/broker/subnode.h"
#include "zbn/model/testing/model_root.h"
#include "zbn_zbntstfn_agent.h"

namespace {

using namespace zbn;

const int kNodes = bench::smokeSize(20000, 1000);
const char kUuid[] = "33333333-4444-5555-6666-777777777777";

// A broker collector that knows its broker active with the writer's uuid.
class BenchCollector : public zbn::testing::KnownBrokerCollector {
 public:
  BenchCollector() : KnownBrokerCollector(name_, name_, 1, nullptr, 15, 60, 10, 10) { uuid = kUuid; }

 private:
  static inline char name_[] = "BRK1";
};

// The agent's subnode list as the table collectors walk it: one broker.
class BenchAgent {
 public:
  explicit BenchAgent(ZBN_Collector* collector) : subnode_("BRK1", "AG", collector) {}
  int getSubnodeLock() { return 0; }
  void releaseSubnodeLock() {}
  ZBN_Subnode* getSubnodeList() { return &subnode_; }

 private:
  ZBN_Subnode subnode_;
};

struct Broker {
  Broker() {
    zbn::testing::ModelRoot::get().setConfiguration("ZBNMemorySize 67108864\n");
    writer = std::make_unique<bench::TreeWriter>(kUuid, "BRK1", kNodes);
    statistics = std::make_unique<ZBN_MFlow_Statistics>(&collector);
    collector.runCycle();
    collector.isBrokerActive();
    if (!writer->ready(why)) {
      why = "the broker's area could not be set up: " + why;
    } else if (statistics->initialize() != 0) {
      why = "the broker's area could not be set up: the sub-collector did not initialize";
    } else if (statistics->processCycle() != 0) {
      why = "the broker's area could not be set up: its first cycle failed";
    }
    ok = why.empty();
  }
  // The area's used bytes, read through a snapshot of the sub-collector.
  size_t usedBytes() {
    ZBN_Stats_Area* area = statistics->getCurrentStats()->getStatsArea();
    return static_cast<size_t>(static_cast<unsigned char*>(area->getNextPosition()) -
                               static_cast<unsigned char*>(area->getAddress()));
  }

  BenchCollector collector;
  std::unique_ptr<bench::TreeWriter> writer;
  std::unique_ptr<ZBN_MFlow_Statistics> statistics;
  bool ok = false;
  std::string why;  // when not ok
};

Broker& broker() {
  static Broker one;
  return one;
}

void BM_FullCycle(benchmark::State& state) {
  Broker& b = broker();
  if (!b.ok) return state.SkipWithError(b.why.c_str());
  for (auto _ : state) {
    if (b.statistics->processCycle() != 0) return state.SkipWithError("the cycle failed");
  }
  state.counters["nodes"] = kNodes;
}
BENCHMARK(BM_FullCycle)->Unit(benchmark::kMillisecond);

void BM_PlainAreaCopy(benchmark::State& state) {
  Broker& b = broker();
  if (!b.ok) return state.SkipWithError(b.why.c_str());
  const size_t used = b.usedBytes();
  std::vector<unsigned char> copy(used);
  const void* area = b.statistics->getCurrentStats()->getStatsArea()->getAddress();
  for (auto _ : state) {
    std::memcpy(copy.data(), area, used);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(used);
}
BENCHMARK(BM_PlainAreaCopy)->Unit(benchmark::kMillisecond);

class DiscardingConsumer : public agf::RowConsumer {
 public:
  int deliver(const char*, size_t count, size_t) override {
    rows = count;
    return 0;
  }
  size_t rows = 0;
};

// A ZBNTSTFN request whose sample runs the collector's steps against the benchmark's broker.
class NodeRequest : public zbn_zbntstfn_base {
 public:
  NodeRequest(RequestDetail* detail, Broker& broker, bool sorted)
      : zbn_zbntstfn_base(detail, nullptr, nullptr), agent_(&broker.collector), broker_(broker), sorted_(sorted) {
    userId_.read(this, nullptr);
  }
  void TakeSample() override {
    const StatisticsRequestKind kind;
    const SortTags tags{"zbn_zbntstfn_agent__RWSortedVector", "zbn_zbntstfn_agent__Sample_zbn_zbntstfn_data_t"};
    sampleStatisticsRows<BenchAgent, ZBN_Broker_Collector, Sample_zbn_zbntstfn_data_t, NodeRequest,
                         zbn_zbntstfn_data_t>(
        &agent_, this, ProbeKeys("zbn07agt"), kind, userId_, sorted_, tags,
        [this](ZBN_Broker_Collector*, zbn_zbntstfn_data_t* row, brokerDataHandle* iterators,
               brokerDataHandle* position) {
          char none[1] = "";
          return broker_.statistics->getFlowNodeStats(row, iterators, position, 0, userId_.id(), none, none, none);
        });
  }

 private:
  BenchAgent agent_;
  Broker& broker_;
  bool sorted_;
  StatisticsUserId userId_;
};

void BM_NodeSample(benchmark::State& state) {
  Broker& b = broker();
  if (!b.ok) return state.SkipWithError(b.why.c_str());
  auto consumer = std::make_shared<DiscardingConsumer>();
  RequestDetail detail;
  detail.application = "ZBN";
  detail.table = "ZBNTSTFN";
  detail.nodes = {"BRK1:AG:ZBNB"};
  detail.consumer = consumer;
  NodeRequest request(&detail, b, state.range(0) != 0);
  std::string error;
  // Not measured: the first sample's row storage comes from the heap.
  if (!agf::sampleRequest(&request, error)) return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    if (!agf::sampleRequest(&request, error)) return state.SkipWithError(error.c_str());
  }
  if (consumer->rows != static_cast<size_t>(kNodes)) return state.SkipWithError("a sample lost rows");
  state.counters["rows"] = static_cast<double>(consumer->rows);
}
BENCHMARK(BM_NodeSample)->ArgName("sorted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlainRowCopy(benchmark::State& state) {
  zbn_zbntstfn_data_t row;
  std::memset(&row, 'x', sizeof row);
  std::vector<zbn_zbntstfn_data_t> rows(kNodes);
  for (auto _ : state) {
    for (zbn_zbntstfn_data_t& copy : rows) std::memcpy(&copy, &row, sizeof row);
    benchmark::DoNotOptimize(rows.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainRowCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"BM_FullCycle", "BM_PlainAreaCopy"},
                               {"BM_NodeSample/sorted:0", "BM_PlainRowCopy"},
                               {"BM_NodeSample/sorted:1", "BM_PlainRowCopy"}});
}
