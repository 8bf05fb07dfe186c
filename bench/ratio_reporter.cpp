#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace bench {
namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(const RatioPairs& pairs) : pairs_(pairs) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        // By function name, and by full name for benchmarks run with arguments or threads.
        perIteration_[run.run_name.function_name] = run.GetAdjustedRealTime();
        perIteration_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [measured, baseline] : pairs_) {
      auto m = perIteration_.find(measured);
      auto b = perIteration_.find(baseline);
      if (m == perIteration_.end() || b == perIteration_.end() || b->second <= 0) continue;
      std::printf("%s / %s = %.2f\n", measured, baseline, m->second / b->second);
    }
  }

 private:
  const RatioPairs& pairs_;
  std::map<std::string, double> perIteration_;
};

}  // namespace

int runWithRatios(int argc, char** argv, const RatioPairs& pairs) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(pairs);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
