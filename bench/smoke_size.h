// The size a benchmark works at: its own, or a small one when it runs as the
// test run's smoke test (zvx_add_bench sets ZVX_BENCH_SMOKE there), which only
// shows that the program runs through, not what it measures.
#pragma once

#include <cstdlib>

namespace bench {

inline int smokeSize(int full, int smoke) {
  static const bool inSmokeTest = std::getenv("ZVX_BENCH_SMOKE") != nullptr;
  return inSmokeTest ? smoke : full;
}

}  // namespace bench
