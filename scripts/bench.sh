#!/usr/bin/env bash
# Builds the benchmarks in build/release (RelWithDebInfo, ZVX_BENCH on) and runs
# them one at a time, each between two readings of the load average, so that
# every figure comes with the load it was measured under.
#   scripts/bench.sh [PROGRAM ...]        (default: every benchmark program)
# Environment: BENCH_JOBS (build jobs, default the cores), BENCH_CPUS (a CPU
# list for taskset, default none), BENCH_OUT (where the output goes, default
# build/release/bench-results). Each program's output goes to OUT/PROGRAM.txt,
# its first and last line the load averages; OUT/loads.txt lists them all.
# Every program runs, also after one fails; then the script exits 1 and names
# each program that failed (a non-zero exit status or a signal) and each
# benchmark that ended in an error (SkipWithError: Google Benchmark says so on
# its output, "NAME ERROR OCCURRED: 'MESSAGE'", in colours or not, and still
# exits 0; such a benchmark measured nothing).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/release"
out=${BENCH_OUT:-$build/bench-results}

# Each program with its arguments: Google Benchmark programs a short minimum
# time per benchmark; the driver programs their sizes.
declare -A args=(
  [agfctl_print_bench]="--benchmark_min_time=0.2"
  [agfctl_sample_bench]="20000 50000"
  [broker_flow_bench]="--benchmark_min_time=0.2"
  [vx_server_roundtrip_bench]="--benchmark_min_time=0.2"
  [vx_client_roundtrip_bench]="--benchmark_min_time=0.2"
  [vx_inquire_bench]="--benchmark_min_time=0.2"
  [zbnabrev_bench]="--benchmark_min_time=0.2"
  [zbnagent_definitions_bench]="--benchmark_min_time=0.2"
  [zbnagent_discovery_bench]="--benchmark_min_time=0.2"
  [zbnamfac_bench]="--benchmark_min_time=0.2"
  [zbnamfst_bench]="--benchmark_min_time=0.2"
  [zbnaqdsp_bench]="--benchmark_min_time=0.2"
  [zbnaqmux_bench]="--benchmark_min_time=0.2"
  [zbnbroker_bench]="--benchmark_min_time=0.2"
  [zbnbroker_read_bench]="--benchmark_min_time=0.2"
  [zbnmodel_bench]="--benchmark_min_time=0.2"
  [zbnplugin_bench]="--benchmark_min_time=0.2"
  [zbnxml_bench]="--benchmark_min_time=0.2"
  [zgtagent_get_bench]="--benchmark_min_time=0.2"
  [zgtagent_pcf_bench]="--benchmark_min_time=0.2"
  [zgtagent_replies_bench]="--benchmark_min_time=0.2"
  [zgtagent_translate_bench]="--benchmark_min_time=0.2"
  [zgtcvxu1_roundtrip_bench]="--benchmark_min_time=0.2"
  [zgtframework_bench]="--benchmark_min_time=0.2"
  [zgtmodel_bench]="--benchmark_min_time=0.2"
  [zgttwophase_bench]="--benchmark_min_time=0.2"
  [zvxagent_scale_bench]="1000:200 10000:2000 20000:5000 50000:5000 100000:5000"
  [zvxcollectors_sample_bench]="--benchmark_min_time=0.2"
  [zvxmodel_cycle_bench]="--benchmark_min_time=0.2"
  [zvxmsgman_bench]="--benchmark_min_time=0.2"
  [zvxmsgstats_bench]="--benchmark_min_time=0.2"
  [zvxmw_pcf_bench]="--benchmark_min_time=0.2"
  [zvxrequests_inquiry_bench]="--benchmark_min_time=0.2"
  [zvxstattables_bench]="--benchmark_min_time=0.2"
  [zvxstreams_accounting_bench]="--benchmark_min_time=0.2"
  [zvxstreams_current_events_bench]="--benchmark_min_time=0.2"
  [zvxstreams_errlog_bench]="--benchmark_min_time=0.2"
  [zvxstreams_events_bench]="--benchmark_min_time=0.2"
  [zvxstreams_history_bench]="--benchmark_min_time=0.2"
  [zvxstreams_statistics_bench]="--benchmark_min_time=0.2"
  [zvxstreams_stats_bench]="--benchmark_min_time=0.2"
)

if [ $# -gt 0 ]; then
  programs=("$@")
else
  mapfile -t programs < <(printf '%s\n' "${!args[@]}" | sort)
fi
for p in "${programs[@]}"; do
  [ -n "${args[$p]+set}" ] || { echo "bench: no benchmark program $p" >&2; exit 2; }
done

if [ -f "$build/CMakeCache.txt" ]; then
  # Configured again only to turn the benchmarks on: a configure run makes the
  # table bindings afresh, and every program that uses them is compiled again.
  grep -q '^ZVX_BENCH:BOOL=ON$' "$build/CMakeCache.txt" || cmake -S "$top" -B "$build" -DZVX_BENCH=ON >/dev/null
else
  cmake -S "$top" -B "$build" -G Ninja -DZVX_BENCH=ON
fi
targets=()
for p in "${programs[@]}"; do targets+=(--target "$p"); done
cmake --build "$build" --parallel "${BENCH_JOBS:-$(nproc)}" "${targets[@]}"

mkdir -p "$out"
pin=()
[ -z "${BENCH_CPUS:-}" ] || pin=(taskset -c "$BENCH_CPUS")
failed=()
for p in "${programs[@]}"; do
  program=$(find "$build/bench" -maxdepth 1 -type f -name "$p" | head -n 1)
  before=$(uptime)
  echo "bench: $p (load: ${before##*average: })"
  {
    echo "before: $before"
    # zvxmsgstats_bench: a quick run of 5,000 messages instead of 100,000.
    status=0
    # shellcheck disable=SC2086
    ZVX_BENCH_MESSAGES=${ZVX_BENCH_MESSAGES:-5000} "${pin[@]}" "$program" ${args[$p]} 2>&1 || status=$?
    [ "$status" -eq 0 ] || echo "exit status $status"
    echo "after: $(uptime)"
  } >"$out/$p.txt"
  echo "$p: before ${before##*average: }; after $(tail -n 1 "$out/$p.txt" | sed 's/.*average: //')" >>"$out/loads.txt"
  # The braces above run in this shell: status is the program's.
  if [ "$status" -ne 0 ]; then
    failed+=("$p (exit status $status)")
    echo "bench: $p failed with exit status $status: see $out/$p.txt" >&2
  fi
  while IFS= read -r erred; do
    failed+=("$p: $erred")
    echo "bench: $p: $erred: see $out/$p.txt" >&2
  done < <(sed -e 's/\x1b\[[0-9;]*m//g' "$out/$p.txt" |
    sed -n "s/^\([^ ]*\) *ERROR OCCURRED: \(.*\)$/\1 ended in an error: \2/p")
done
echo "bench: the output is in $out"
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: ${#failed[@]} failure(s):" >&2
  printf '  %s\n' "${failed[@]}" >&2
  exit 1
fi
