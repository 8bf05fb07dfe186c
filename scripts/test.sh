#!/usr/bin/env bash
# Sets everything up, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs the whole test suite.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Line tables only (-g1): the sanitizers' reports keep file and line, and the
# build takes a tenth less time. The benchmarks are built too: each runs once at
# its smallest size as a test (<program>_smoke, with ZVX_BENCH_SMOKE set, a
# few seconds each), so that one that crashes, draws a sanitizer's report or
# ends a benchmark in an error fails the run (docs/building.md).
"$top/scripts/setup.sh" build/asan -DZVX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DZVX_BENCH=ON
cd "$top/build/asan"
# The leak check at exit is AddressSanitizer's default here; the sanitized
# stand-in programs turn it off for themselves (platform/sanitizer/standin_defaults.cpp),
# which an explicit detect_leaks in ASAN_OPTIONS would override.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Two tests more than the cores: several tests wait for long stretches (a
# stopped peer, a bound of real time), and their slots would otherwise idle.
ctest --output-on-failure --parallel "$(($(nproc) + 2))" --timeout 600
