#!/usr/bin/env bash
# scripts/bench.sh runs every program it is given, also after one has failed,
# then exits 1 and names each that failed. It runs here on a small project of
# its own: three programs under the names of benchmark programs, one that ends
# normally, one that aborts and one that exits 3.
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
add_executable(agfctl_print_bench ${CMAKE_CURRENT_BINARY_DIR}/ok.c)
add_executable(zbnamfst_bench ${CMAKE_CURRENT_BINARY_DIR}/abort.c)
add_executable(broker_flow_bench ${CMAKE_CURRENT_BINARY_DIR}/three.c)
CMAKE

status=0
BENCH_OUT="$work/out" bash "$work/scripts/bench.sh" zbnamfst_bench broker_flow_bench agfctl_print_bench \
  >"$work/stdout" 2>"$work/stderr" || status=$?
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
for p in zbnamfst_bench broker_flow_bench agfctl_print_bench; do
  [ -f "$work/out/$p.txt" ] || fail "$p did not run"
done
grep -q 'zbnamfst_bench (exit status 134)' "$work/stderr" || fail "the aborted program is not named"
grep -q 'broker_flow_bench (exit status 3)' "$work/stderr" || fail "the program that exited 3 is not named"
! grep -q 'agfctl_print_bench (exit' "$work/stderr" || fail "the program that ended normally is named"
if [ "$failures" -gt 0 ]; then
  echo "--- stdout"; cat "$work/stdout"; echo "--- stderr"; cat "$work/stderr"
  exit 1
fi
echo "bench.sh: exit status 1, the two failed programs named"
