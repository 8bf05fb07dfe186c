#!/usr/bin/env bash
# scripts/bench.sh runs every program it is given, also after one has failed,
# then exits 1 and names each that failed and each benchmark that ended in an
# error. It runs here on a small project of its own: four programs under the
# names of benchmark programs, one that ends normally, one that aborts, one
# that exits 3 and one that exits 0 after two of its benchmarks ended in an
# error, as Google Benchmark reports a SkipWithError (plain, and in the
# colours its console reporter writes even to a file when a program hands it
# one of its own).
#   bench_script_test.sh BENCH_SCRIPT
set -euo pipefail
script=${1:?usage: bench_script_test.sh BENCH_SCRIPT}
work=$(mktemp -d "${TMPDIR:-/tmp}/bench-script-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/scripts" "$work/bench"
cp "$script" "$work/scripts/bench.sh"
cat >"$work/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(benchscript C)
add_subdirectory(bench)
CMAKE
cat >"$work/bench/CMakeLists.txt" <<'CMAKE'
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/ok.c "int main(void) { return 0; }\n")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/abort.c "#include <stdlib.h>\nint main(void) { abort(); }\n")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/three.c "int main(void) { return 3; }\n")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/skipped.c "#include <stdio.h>\nint main(void) {\n\
  puts(\"BM_ReadStatsArea/100        2.1 us    2.1 us    330000\");\n\
  puts(\"BM_ReadStatsArea/1000   ERROR OCCURRED: 'the writer was not ready'\");\n\
  puts(\"\\033[m\\033[0;32mBM_PlainAreaCopy/1000   \\033[m\\033[0;31mERROR OCCURRED: 'no area'\\033[m\");\n\
  return 0;\n}\n")
add_executable(agfctl_print_bench ${CMAKE_CURRENT_BINARY_DIR}/ok.c)
add_executable(zbnamfst_bench ${CMAKE_CURRENT_BINARY_DIR}/abort.c)
add_executable(broker_flow_bench ${CMAKE_CURRENT_BINARY_DIR}/three.c)
add_executable(zbnbroker_read_bench ${CMAKE_CURRENT_BINARY_DIR}/skipped.c)
CMAKE

status=0
BENCH_OUT="$work/out" bash "$work/scripts/bench.sh" zbnamfst_bench broker_flow_bench zbnbroker_read_bench \
  agfctl_print_bench >"$work/stdout" 2>"$work/stderr" || status=$?
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
for p in zbnamfst_bench broker_flow_bench zbnbroker_read_bench agfctl_print_bench; do
  [ -f "$work/out/$p.txt" ] || fail "$p did not run"
done
grep -q 'zbnamfst_bench (exit status 134)' "$work/stderr" || fail "the aborted program is not named"
grep -q 'broker_flow_bench (exit status 3)' "$work/stderr" || fail "the program that exited 3 is not named"
grep -qF "  zbnbroker_read_bench: BM_ReadStatsArea/1000 ended in an error: 'the writer was not ready'" "$work/stderr" ||
  fail "the first benchmark that ended in an error is not named"
grep -qF "  zbnbroker_read_bench: BM_PlainAreaCopy/1000 ended in an error: 'no area'" "$work/stderr" ||
  fail "the second benchmark that ended in an error is not named"
! grep -q 'BM_ReadStatsArea/100 ' "$work/stderr" || fail "the benchmark that measured is named"
! grep -q 'agfctl_print_bench' "$work/stderr" || fail "the program that ended normally is named"
# A run whose only failure is a benchmark that ended in an error fails as well.
status=0
BENCH_OUT="$work/out-skipped" bash "$work/scripts/bench.sh" zbnbroker_read_bench >/dev/null 2>"$work/stderr-skipped" ||
  status=$?
[ "$status" -eq 1 ] || fail "a run with only an error in a benchmark: exit status $status, not 1"
if [ "$failures" -gt 0 ]; then
  echo "--- stdout"; cat "$work/stdout"; echo "--- stderr"; cat "$work/stderr"
  exit 1
fi
echo "bench.sh: exit status 1, the two failed programs and the two benchmarks that ended in an error named"
