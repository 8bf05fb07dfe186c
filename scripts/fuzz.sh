#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in build/fuzz and runs each for a
# while, several at once, then says per harness what it ran and what it found.
#   scripts/fuzz.sh [SECONDS] [HARNESS ...]     (default: 600 seconds, every harness)
# Environment: FUZZ_JOBS (harnesses at once, default the cores), FUZZ_BUILD_JOBS
# (build jobs, default the cores), FUZZ_TIMEOUT (seconds one input may take
# before it counts as a hang, default 25), FUZZ_SLOW (seconds from which an
# input that ends in time still counts as slow, a finding too, default 5),
# FUZZ_RSS_MB (memory bound, default 2048), FUZZ_OUT (where the runs go,
# default build/fuzz/runs/<date-time>). Each number (SECONDS too) is a whole
# one from 1 to 999999999; another value is refused (exit status 2).
# Each harness runs in OUT/<name>/ on its own copy of its corpus (the tree's
# corpus is never written), with its log in OUT/<name>/log and what it found
# (crash-*, timeout-*, oom-*, leak-*, slow-unit-*) beside it. Exit status 1
# when any harness found something or failed to run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
build="$top/build/fuzz"
jobs=${FUZZ_JOBS:-$(nproc)}
build_jobs=${FUZZ_BUILD_JOBS:-$(nproc)}
timeout=${FUZZ_TIMEOUT:-25}
slow=${FUZZ_SLOW:-5}
rss=${FUZZ_RSS_MB:-2048}
out=${FUZZ_OUT:-$build/runs/$(date +%Y%m%d-%H%M%S)}
# Each number a whole one from 1, of at most nine digits: libFuzzer reads
# "abc" as 0 (no bound at all), "5s" as 5 and a run time of 0 or past 32 bits
# as no bound, so anything else is refused.
for setting in "SECONDS=$seconds" "FUZZ_JOBS=$jobs" "FUZZ_BUILD_JOBS=$build_jobs" "FUZZ_TIMEOUT=$timeout" \
               "FUZZ_SLOW=$slow" "FUZZ_RSS_MB=$rss"; do
  value=${setting#*=}
  case "$value" in
    ''|*[!0-9]*|??????????*) ;;
    *) [ "$((10#$value))" -ge 1 ] && continue ;;
  esac
  echo "fuzz: ${setting%%=*} is '$value', not a whole number from 1 to 999999999" >&2
  [ "${setting%%=*}" != SECONDS ] || echo "usage: scripts/fuzz.sh [SECONDS] [HARNESS ...]" >&2
  exit 2
done

. "$top/scripts/packages.sh"
install_missing "${project_packages[@]}" clang libclang-rt-14-dev

# Optimised a little (-O1) but with assertions and line tables: coverage and
# reports stay readable, and each input runs fast enough.
config=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZVX_FUZZ=ON -DZVX_BENCH=OFF
        -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1")
if command -v ccache >/dev/null; then
  config+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" "${config[@]}" >/dev/null
else
  cmake -S "$top" -B "$build" -G Ninja "${config[@]}" >/dev/null
fi
cmake --build "$build" --parallel "$build_jobs" --target fuzzers

# The harnesses: name, program, corpus folder (fuzzers.txt, written by the build).
declare -A program corpus
names=()
while read -r name path folder; do
  [ -n "$name" ] || continue
  program[$name]=$path
  corpus[$name]=$folder
  names+=("$name")
done <"$build/fuzzers.txt"
if [ $# -gt 0 ]; then
  for name in "$@"; do
    [ -n "${program[$name]+set}" ] || { echo "fuzz: no harness $name" >&2; exit 2; }
  done
  names=("$@")
fi
[ ${#names[@]} -gt 0 ] || { echo "fuzz: no harnesses in $build/fuzzers.txt" >&2; exit 2; }

# One harness in its own folder: a copy of its corpus, its log, its findings,
# and TMPDIR for its private root.
run_one() {
  local name=$1 dir="$out/$1"
  mkdir -p "$dir/corpus" "$dir/tmp"
  cp -R "${corpus[$name]}/." "$dir/corpus/" 2>/dev/null || true
  local status=0
  (cd "$dir" && TMPDIR="$dir/tmp" "${program[$name]}" -max_total_time="$seconds" -timeout="$timeout" \
     -report_slow_units="$slow" -rss_limit_mb="$rss" -print_final_stats=1 -artifact_prefix="$dir/" \
     "$dir/corpus" >log 2>&1) || status=$?
  echo "$status" >"$dir/status"
}

mkdir -p "$out"
echo "fuzz: ${#names[@]} harness(es), $seconds s each, $jobs at once; the runs go to $out"
running=0
for name in "${names[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$name" &
  running=$((running + 1))
done
wait || true

# What each harness ran (executions, coverage of its last status line) and found.
found=0
printf '%-28s %12s %8s %8s  %s\n' harness executions cov ft found
for name in "${names[@]}"; do
  dir="$out/$name"
  log="$dir/log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  line=$(grep -E '^#[0-9]+.* cov: ' "$log" | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$line")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$line")
  findings=$(find "$dir" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
    -o -name 'leak-*' -o -name 'slow-unit-*' \) | sort)
  status=$(cat "$dir/status" 2>/dev/null || echo "?")
  what=nothing
  if [ -n "$findings" ]; then
    what="$(wc -l <<<"$findings") input(s)"
  elif [ "$status" != 0 ]; then
    what="exit status $status, see $log"
  fi
  printf '%-28s %12s %8s %8s  %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$what"
  if [ -n "$findings" ] || [ "$status" != 0 ]; then
    found=1
    [ -z "$findings" ] || sed 's/^/    /' <<<"$findings"
  fi
done
echo "fuzz: the logs are in $out/<harness>/log"
exit "$found"
