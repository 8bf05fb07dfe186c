// A unit of work of the get table holding 10,000 results of about 2 KB each
// (four 512-character pieces), collected with a row budget of 50 through the
// framework stand-in's request path:
//   - BM_CollectSample: one collect sample (12 results, 48 rows and the budget
//     row), microseconds per sample in "us_per_sample";
//   - BM_PlainCopyOfASample: the same 48 rows built by copying the same texts
//     into row buffers and handing them over, the baseline;
//   - BM_CollectWholeUnitOfWork: one whole unit of work, with the memory
//     manager's CurrentAllocation (MB) before the first sample, after each
//     of the first three quarters of the samples and at the end: it falls as
//     results are collected.
// After the table: collect-sample time / plain-copy time. The smoke test's
// unit of work holds 500 results.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "smoke_size.h"
#include "zdw_zdwgrcac_agent.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/memory_manager.h"
#include "zgt/framework/testing/filter_request.h"
#include "zgt/framework/testing/resource_script.h"
#include "zgt/framework/testing/table_sample.h"

namespace {

using namespace zgt;
using zgt::testing::term;

const int kResults = bench::smokeSize(10000, 500);
constexpr int kResultSize = 2000;
constexpr int kResultsPerSample = 12;  // 4 pieces each within the budget of 50
constexpr int kPieces = 4;

using BenchApplication = zgt::testing::ResourceScriptApplication<zgt::testing::ScriptedApplication>;

BenchApplication& application() {
  static BenchApplication* instance = [] {
    setenv("ZGT_VX_MAXROWS", "50", 1);
    auto* app = new BenchApplication([] { return 0; });
    app->Process(0, nullptr);
    CMAgentApplication::LoadAgents();
    app->defineNewConnection(*new CMDirectConnectedCfgSys("QMBENCH", 7));
    return app;
  }();
  return *instance;
}

int nextUnitOfWork = 1;

// A new unit of work with every result delivered; its LUWID.
int submitUnitOfWork() {
  const int luwid = nextUnitOfWork++;
  const std::string script =
      "<80;0;3;many:" + std::to_string(kResults) + ":" + std::to_string(kResultSize) + ";1;1;>";
  zgt::testing::sampleTable("zdwgrcac", {term("REQTYPE", "1"), term("LUWID", std::to_string(luwid)),
                                         term("MGSYS", "QMBENCH"), term("ATTRBLOB", script)});
  application().connection().waitUntilIdle();
  return luwid;
}

std::vector<std::string> collect(int luwid) {
  return zgt::testing::sampleTable("zdwgrcac", {term("REQTYPE", "3"), term("LUWID", std::to_string(luwid)),
                                                term("MGSYS", "QMBENCH")});
}

double megabytes() { return CMMemoryManager::CurrentAllocation.load() / (1024.0 * 1024.0); }

void BM_CollectSample(benchmark::State& state) {
  application();
  int luwid = 0;
  bool open = false;
  for (auto _ : state) {
    if (!open) {
      state.PauseTiming();
      luwid = submitUnitOfWork();
      open = true;
      state.ResumeTiming();
    }
    const auto rows = collect(luwid);
    if (rows.empty() || reinterpret_cast<const zdw_zdwgrcac_data_t*>(rows.back().data())->rc == 224) open = false;
    benchmark::DoNotOptimize(rows.data());
  }
  // Collect what is left so that the next run starts clean.
  while (open && !collect(luwid).empty()) {
  }
  state.counters["us_per_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PlainCopyOfASample(benchmark::State& state) {
  std::vector<std::string> texts;
  for (int i = 0; i < kResultsPerSample; ++i) texts.emplace_back(kResultSize, static_cast<char>('a' + i));
  zdw_zdwgrcac_data_t row{};
  for (auto _ : state) {
    std::vector<std::string> rows;
    for (const std::string& text : texts) {
      for (int piece = 0; piece < kPieces; ++piece) {
        std::memset(row.attrblob, ' ', sizeof row.attrblob);
        const size_t offset = static_cast<size_t>(piece) * sizeof row.attrblob;
        std::memcpy(row.attrblob, text.data() + offset, std::min(sizeof row.attrblob, text.size() - offset));
        row.last = piece + 1 == kPieces ? 1 : 2;
        rows.emplace_back(reinterpret_cast<const char*>(&row), sizeof row);
      }
    }
    row.rc = 223;
    rows.emplace_back(reinterpret_cast<const char*>(&row), sizeof row);
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["us_per_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CollectWholeUnitOfWork(benchmark::State& state) {
  application();
  for (auto _ : state) {
    state.PauseTiming();
    const int luwid = submitUnitOfWork();
    state.counters["alloc_MB_0"] = megabytes();
    const int samples = (kResults + kResultsPerSample - 1) / kResultsPerSample + 1;
    state.ResumeTiming();
    int taken = 0;
    for (auto rows = collect(luwid); !rows.empty(); rows = collect(luwid)) {
      ++taken;
      for (int quarter = 1; quarter <= 3; ++quarter) {
        if (taken == samples * quarter / 4) {
          state.counters["alloc_MB_" + std::to_string(quarter) + "q"] = megabytes();
        }
      }
    }
    state.counters["alloc_MB_end"] = megabytes();
    state.counters["samples"] = taken;
  }
}

BENCHMARK(BM_CollectSample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCopyOfASample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectWholeUnitOfWork)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"BM_CollectSample", "BM_PlainCopyOfASample"}});
}
