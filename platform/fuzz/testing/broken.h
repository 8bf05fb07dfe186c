// A harness's own check that does not hold: it names the harness and what
// failed on standard error, then aborts, which libFuzzer (and the replay
// driver) report as a crash of that input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

[[noreturn]] inline void Broken(const char* harness, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", harness, what.c_str());
  std::abort();
}

}  // namespace fuzz
