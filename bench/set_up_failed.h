// A benchmark's set-up that failed ends the program at once, with its reason
// on standard error: an abort, whose status scripts/bench.sh names, and the
// reason in the program's output beside it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

[[noreturn]] inline void setUpFailed(const std::string& what) {
  std::fprintf(stderr, "the benchmark's set-up failed: %s\n", what.c_str());
  std::abort();
}

}  // namespace bench
