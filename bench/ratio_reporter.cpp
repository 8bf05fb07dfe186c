/*
 * Prints the usual console report and keeps the per-iteration times of each run as it is reported.
 * Once the runs are over, it divides the measured times by their baselines' and prints one line
 * for each pair that has both. The pairs are matched by the names under which the times were
 * stored.
 */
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
      // Aggregates such as a mean or median are left out, so they cannot replace a run's own
      // times.
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        // By function name, and by full name for benchmarks run with arguments or threads.
        const std::pair<double, double> times{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        perIteration_[run.run_name.function_name] = times;
        perIteration_[run.benchmark_name()] = times;
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [measured, baseline] : pairs_) {
      auto m = perIteration_.find(measured);
      auto b = perIteration_.find(baseline);
      // A benchmark the command line filtered out has no entry, so its pair is dropped; so is one
      // whose baseline time would make the division meaningless.
      if (m == perIteration_.end() || b == perIteration_.end() || b->second.first <= 0) continue;
      // With 30 measured against 12 this prints 2.50. The adjusted times are in each benchmark's
      // own unit, so both of a pair must use the same one.
      std::printf("%s / %s = %.2f", measured, baseline, m->second.first / b->second.first);
      if (b->second.second > 0) std::printf("   (CPU time: %.2f)", m->second.second / b->second.second);
      std::printf("\n");
    }
  }

 private:
  // Held by reference: the caller's pairs must outlive the reporter.
  const RatioPairs& pairs_;
  std::map<std::string, std::pair<double, double>> perIteration_;  // wall and CPU time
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
