// agfctl's printing of a sample of 20,000 QMQUEUE rows (the columns of the
// table's definition file, filled like a stand-in queue manager's queues),
// as the aligned table and as --json lines, against a plain copy of the same
// rows' bytes. Time per row printed; the ratios after the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "agf/row_format.h"
#include "ratio_reporter.h"

namespace {

constexpr int kRows = 20000;

// The table's columns from its definition file ("column <name> <type> <width>").
agf::wire::TableLayout QueueLayout() {
  agf::wire::TableLayout layout;
  layout.application = "ZVX";
  layout.table = "QMQUEUE";
  std::ifstream in(QMQUEUE_DEFINITION);
  std::string line;
  int32_t offset = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string keyword, name;
    int32_t type = 0, width = 0;
    if (!(words >> keyword >> name >> type >> width) || keyword != "column") continue;
    layout.columns.push_back({name, offset, width, type});
    offset += width;
  }
  if (layout.columns.empty()) std::abort();
  return layout;
}

const agf::wire::TableLayout& Layout() {
  static const agf::wire::TableLayout layout = QueueLayout();
  return layout;
}

void PutText(std::string& row, const char* column, const std::string& text) {
  for (const agf::wire::Column& each : Layout().columns) {
    if (each.name == column) std::memcpy(row.data() + each.offset, text.data(), std::min<size_t>(text.size(), each.length));
  }
}

void PutInteger(std::string& row, const char* column, int32_t value) {
  for (const agf::wire::Column& each : Layout().columns) {
    if (each.name == column) std::memcpy(row.data() + each.offset, &value, sizeof value);
  }
}

// Blank-padded text columns, a UTF-8 description zero-filled after its text,
// timestamps and small integers, as the queue collector fills them.
const std::vector<std::string>& Rows() {
  static const std::vector<std::string> rows = [] {
    std::vector<std::string> made;
    const agf::wire::Column& last = Layout().columns.back();
    for (int i = 0; i < kRows; ++i) {
      std::string row(static_cast<size_t>(last.offset + last.length), ' ');
      char name[49];
      std::snprintf(name, sizeof name, "APP.QUEUE.%05d", i);
      PutText(row, "originnode", "QM1:HOST1:VXQ");
      PutText(row, "qmname", "QM1");
      PutText(row, "qname", name);
      PutText(row, "host_name", "HOST1");
      PutText(row, "qdesc", "Application queue \"in\" use");
      PutText(row, "qcrdat_tim", "1250101120000000");
      PutText(row, "altdat_tim", "1250101120000000");
      PutText(row, "cldat_tim", "0000000000000000");
      for (const char* column : {"qtype", "qusage", "qput_inh", "qdeftype", "qdefstate", "qdefper"})
        PutInteger(row, column, 1);
      PutInteger(row, "qdefprio", 5);
      PutInteger(row, "clqtype", 255);
      PutInteger(row, "qsgdisp", 0);
      for (const agf::wire::Column& each : Layout().columns) {
        if (each.name == "uqdesc") {
          std::memset(row.data() + each.offset, 0, each.length);
          PutText(row, "uqdesc", "Application queue \"in\" use \xc3\xa9");
        }
      }
      made.push_back(std::move(row));
    }
    return made;
  }();
  return rows;
}

// Baseline: the rows' bytes copied one after the other into one buffer.
void BM_PlainCopy(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (const std::string& row : Rows()) out.append(row);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_AlignedTable(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string table = agf::formatTable(Layout(), Rows());
    bytes = table.size();
    benchmark::DoNotOptimize(table.data());
  }
  state.counters["bytes_per_row"] = static_cast<double>(bytes) / kRows;
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_JsonLines(benchmark::State& state) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (const std::string& row : Rows()) {
      agf::appendJsonRow(out, Layout(), row.data());
      out += '\n';
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_row"] = static_cast<double>(out.size()) / kRows;
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlignedTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonLines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"BM_AlignedTable", "BM_PlainCopy"}, {"BM_JsonLines", "BM_PlainCopy"}});
}
