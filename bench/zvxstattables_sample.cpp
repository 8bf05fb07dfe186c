// Time per row of a QMQUEUES sample over 10,000 queues and of a QMCHANS
// sample over 5,000 running channel instances, through the whole collector
// (made by the table's manager: the statistics reader's walk under the
// resource lock, the record copy per queue or instance, the row's columns with
// rates and projections, the filter and the framework's InsertRow), against a
// plain copy of as many rows of the table into a buffer of the same size. The
// statistics histories are built in process from replies over two cycles, so
// that every queue and instance has an interval. Each collector benchmark
// runs one untimed sample first, so its loop measures samples as an agent's
// later samples are. The smoke test has 500 queues and 250 instances.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "agf/framework_internal.h"
#include "ratio_reporter.h"
#include "smoke_size.h"
#include "testing/collector_requests.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/collector_frame.h"
#include "zvx/streams/testing/stat_test_bed.h"
#include "zvx_qmchans.h"
#include "zvx_qmqueues.h"

namespace {

const int kQueues = bench::smokeSize(10000, 500);
const int kChannels = bench::smokeSize(5000, 250);
constexpr long kSender = 1;

std::string Name(const char* prefix, int i) {
  char name[49];
  std::snprintf(name, sizeof name, "%s%05d", prefix, i);
  return name;
}

// The histories: every queue with depth, maximum depth and puts and gets in
// each interval; every sender with one running instance.
class Histories {
 public:
  Histories() {
    for (int cycle = 0; cycle < 2; ++cycle) {
      bed_.StartCycle();
      for (int i = 0; i < kQueues; ++i) {
        zvx::QueueResource* queue =
            bed_.ReplyQueue(Name("APP.QUEUE.", i), 1, {{{3, 100 + i % 50}, {15, 5000}}, {}, {}}, 1);
        bed_.QueueActivity(queue, 40, 30, 120);
      }
      for (int i = 0; i < kChannels; ++i) {
        zvx::ChannelResource* channel = bed_.ReplyChannel(Name("CHL.", i), kSender, {{}, {}, {{3505, "XMITQ"}}});
        zvx::testing::ReplyValues status;
        status.integers = {{1527, 3}, {1534, 100L * (cycle + 1)}, {1535, 4096L * (cycle + 1)}};
        status.strings = {{3529, "2026-12-01"}, {3528, "10.00.00"}};
        bed_.ReplyStatus(channel, "host(1414)", status);
      }
      bed_.EndCycle();
    }
    zvx::ZVX_SetOriginNode(new zvx::ZVX_Originnode_Data("QM1", "HOST1", 1004, 1, 819));
    zvx::testing::RegisterTables();
  }

 private:
  zvx::testing::StatTestBed bed_{1, 15, 120, 60};
};

Histories& Model() {
  static Histories histories;
  return histories;
}

void SampleTable(benchmark::State& state, const char* table, int rows) {
  Model();
  zvx::testing::SampledRequest request(table, zvx::kSnapshotSampleType, {});
  size_t delivered = 0;
  auto sample = [&] {
    agf::UseFrame use(request.request()->State());
    request.request()->ResetFilterInfo();
    request.request()->TakeSample();
    delivered = use.rows.count;
    benchmark::DoNotOptimize(use.rows.storage.data());
  };
  sample();  // not measured: the first sample's row storage comes from the heap
  for (auto _ : state) sample();
  state.counters["rows"] = static_cast<double>(delivered);
  state.SetItemsProcessed(state.iterations() * rows);
}

template <class Row>
void PlainCopy(benchmark::State& state, int rows) {
  std::vector<Row> source(rows);
  for (Row& row : source) std::memset(&row, ' ', sizeof row);
  std::vector<char> out(sizeof(Row) * rows);
  for (auto _ : state) {
    char* at = out.data();
    for (const Row& row : source) {
      std::memcpy(at, &row, sizeof row);
      at += sizeof row;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}

void BM_QueuesCollector(benchmark::State& state) { SampleTable(state, "QMQUEUES", kQueues); }
void BM_QueuesPlainCopy(benchmark::State& state) { PlainCopy<zvx_qmqueues_data_t>(state, kQueues); }
void BM_ChannelsCollector(benchmark::State& state) { SampleTable(state, "QMCHANS", kChannels); }
void BM_ChannelsPlainCopy(benchmark::State& state) { PlainCopy<zvx_qmchans_data_t>(state, kChannels); }

BENCHMARK(BM_QueuesPlainCopy);
BENCHMARK(BM_QueuesCollector);
BENCHMARK(BM_ChannelsPlainCopy);
BENCHMARK(BM_ChannelsCollector);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"BM_QueuesCollector", "BM_QueuesPlainCopy"},
                               {"BM_ChannelsCollector", "BM_ChannelsPlainCopy"}});
}
