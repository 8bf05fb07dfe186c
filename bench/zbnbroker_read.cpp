// The broker agent's reader of a broker's statistics area, in the agent's build
// of the data model (as zbnagent runs it), over trees of 100, 1,000 and 10,000
// monitoring nodes that a writer process of the plug-in build places (groups of
// 10 flows of 25 nodes, 20 of each flow's nodes in two sub-flows, one message
// counted into every node):
//   - BM_ReadStatsArea: one cycle's flush and readStatsArea(0), after one
//     untimed read (the agent's later cycles find the first done); counter
//     "per_node": its CPU time per node;
//   - BM_InitStatistics, BM_GetStatistics: the roll-up that follows;
//   - baseline BM_PlainAreaCopy: a plain copy of the area's used bytes.
// The ratios after the table are of wall time and of CPU time (the CPU time is
// the one a loaded machine disturbs less).
//   zbnbroker_read_bench [benchmark options]
#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "set_up_failed.h"
#include "smoke_size.h"
#include "tree_writer.h"
#include "zbn/model/testing/model_root.h"
#include "zbn/model/zbncbrkr.h"

namespace {

using namespace zbn;

// The tree sizes; the smoke test's only the smallest.
const int kAllSizes[] = {100, 1000, 10000};
const std::vector<int> kSizes(kAllSizes, kAllSizes + bench::smokeSize(3, 1));

ZBN_Resource_ID resourceId(const std::string& uuid, const std::string& label) {
  ZBN_String u(uuid.c_str()), l(label.c_str());
  return ZBN_Resource_ID(&u, &l);
}

struct Tree {
  explicit Tree(int nodes) : uuid("bench-read-" + std::to_string(nodes)), writer(uuid, "BRK", nodes) {
    std::string why;
    if (!writer.ready(why)) bench::setUpFailed(std::to_string(nodes) + " nodes: " + why);
  }
  // A reader as the broker agent makes one for the broker.
  std::unique_ptr<ZBN_Broker> reader() const {
    ZBN_Resource_ID id = resourceId(uuid, "BRK");
    auto broker = std::make_unique<ZBN_Broker>(&id);
    if (!broker->OK()) bench::setUpFailed("the reader of " + uuid + " did not attach to its area");
    return broker;
  }
  std::string uuid;
  bench::TreeWriter writer;
};

// Made in main, before any benchmark runs.
std::map<int, std::unique_ptr<Tree>> trees;

Tree& tree(benchmark::State& state) { return *trees.at(static_cast<int>(state.range(0))); }

void BM_ReadStatsArea(benchmark::State& state) {
  auto reader = tree(state).reader();
  reader->readStatsArea(0);
  for (auto _ : state) {
    reader->flush();
    reader->readStatsArea(0);
  }
  state.counters["per_node"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_InitStatistics(benchmark::State& state) {
  auto reader = tree(state).reader();
  reader->readStatsArea(0);
  for (auto _ : state) reader->initStatistics();
}

// The roll-up after initStatistics, as every cycle of the agent runs it.
void BM_GetStatistics(benchmark::State& state) {
  auto reader = tree(state).reader();
  reader->readStatsArea(0);
  ZBN_STIR input(0), output(0), other(0);
  // getStatistics adds to what the caller's records hold: checked once, then reset in the loop.
  reader->initStatistics();
  reader->getStatistics(&input, &output, &other);
  if (input.getMessageCount() + output.getMessageCount() + other.getMessageCount() != state.range(0))
    return state.SkipWithError("the roll-up lost messages");
  for (auto _ : state) {
    input.reset();
    output.reset();
    other.reset();
    reader->initStatistics();
    reader->getStatistics(&input, &output, &other);
  }
}

void BM_PlainAreaCopy(benchmark::State& state) {
  auto reader = tree(state).reader();
  reader->readStatsArea(0);
  ZBN_Stats_Area* area = reader->getStatsArea();
  const size_t used = static_cast<size_t>(static_cast<unsigned char*>(area->getNextPosition()) -
                                          static_cast<unsigned char*>(area->getAddress()));
  std::vector<unsigned char> copy(used);
  for (auto _ : state) {
    std::memcpy(copy.data(), area->getAddress(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(used);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int nodes : kSizes) b->Arg(nodes);
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ReadStatsArea)->Apply(sizes);
BENCHMARK(BM_InitStatistics)->Apply(sizes);
BENCHMARK(BM_GetStatistics)->Apply(sizes);
BENCHMARK(BM_PlainAreaCopy)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  zbn::testing::ModelRoot::get().setConfiguration("ZBNMemorySize 16777216\n");
  for (int nodes : kSizes) trees[nodes] = std::make_unique<Tree>(nodes);
  bench::RatioPairs pairs;
  static std::deque<std::string> names;  // the pairs point into it
  for (int nodes : kSizes) {
    for (const char* measured : {"BM_ReadStatsArea/", "BM_InitStatistics/", "BM_GetStatistics/"}) {
      const std::string& m = names.emplace_back(measured + std::to_string(nodes));
      const std::string& b = names.emplace_back("BM_PlainAreaCopy/" + std::to_string(nodes));
      pairs.emplace_back(m.c_str(), b.c_str());
    }
  }
  const int status = bench::runWithRatios(argc, argv, pairs);
  trees.clear();
  return status;
}
