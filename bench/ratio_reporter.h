// The main of a benchmark program that states its figures against baselines:
// the console table, then each measured benchmark's time divided by its
// baseline's: of the wall time, and of the CPU time (which a loaded machine
// disturbs less; for benchmarks of several threads or processes it is the
// measuring thread's alone).
#pragma once

#include <utility>
#include <vector>

namespace bench {

// Pairs of benchmark names: what is measured, and its baseline. A function name
// stands for its last run; a full name ("BM_Read/1000", "BM_Update/threads:8")
// for that run.
using RatioPairs = std::vector<std::pair<const char*, const char*>>;

// Runs the benchmarks the command line selects and prints the ratios of those that ran.
int runWithRatios(int argc, char** argv, const RatioPairs& pairs);

}  // namespace bench
