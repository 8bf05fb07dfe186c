// agfctl's printing of a sample of 20,000 QMQUEUE rows (the columns of the
// table's definition file, filled like a stand-in queue manager's queues),
// as the aligned table and as --json lines, against a plain copy of the same
// rows' bytes. Time per row printed; the ratios after the table. The rows, the
// layout and every output buffer are made before the timed loops (one untimed
// pass of each first), so each loop measures only its own pass over the rows.
// bench/agfctl_sample.cpp measures agfctl's whole path, socket to output.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "agf/row_format.h"
#include "qmqueue_rows.h"
#include "ratio_reporter.h"

namespace {

constexpr int kRows = 20000;

struct Sample {
  agf::wire::TableLayout layout = bench::QueueLayout(QMQUEUE_DEFINITION);
  std::vector<std::string> rows = bench::QueueRows(layout, kRows);
  std::string block;  // the same rows one after the other, as a sample arrives
  Sample() {
    for (const std::string& row : rows) block += row;
  }
  agf::RowSpan span() const { return {block.data(), rows.size(), layout.rowSize()}; }
};

// Made in main, before any benchmark runs.
const Sample* sample = nullptr;

// Baseline: the rows' bytes copied one after the other into one buffer.
void BM_PlainCopy(benchmark::State& state) {
  std::string out;
  for (const std::string& row : sample->rows) out.append(row);
  for (auto _ : state) {
    out.clear();
    for (const std::string& row : sample->rows) out.append(row);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The aligned table as agfctl writes it: in 64 KiB pieces, each copied out.
void BM_AlignedTable(benchmark::State& state) {
  std::string out;
  const auto print = [&](std::string_view piece) { out.append(piece); };
  agf::writeTable(sample->layout, sample->span(), print);
  const size_t bytes = out.size();
  for (auto _ : state) {
    out.clear();
    agf::writeTable(sample->layout, sample->span(), print);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_row"] = static_cast<double>(bytes) / kRows;
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_JsonLines(benchmark::State& state) {
  std::string out;
  const auto print = [&](std::string_view piece) { out.append(piece); };
  agf::writeJsonLines(sample->layout, sample->span(), print);
  const size_t bytes = out.size();
  for (auto _ : state) {
    out.clear();
    agf::writeJsonLines(sample->layout, sample->span(), print);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_row"] = static_cast<double>(bytes) / kRows;
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignedTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonLines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const Sample made;
  sample = &made;
  return bench::runWithRatios(argc, argv, {{"BM_AlignedTable", "BM_PlainCopy"}, {"BM_JsonLines", "BM_PlainCopy"}});
}
