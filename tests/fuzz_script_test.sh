#!/usr/bin/env bash
# scripts/fuzz.sh reads each of its number settings, and the run time in
# seconds it is given first, whole: junk, a unit, a blank, 0 or more than nine
# digits is refused with exit status 2 and the setting's name, before anything
# is installed or built (libFuzzer would read "abc" as 0, which for the bound
# of one input means none at all, and a run time of 0 or 4294967296 as none). It runs here
# in a folder of its own whose package step only says that it was reached.
#   fuzz_script_test.sh FUZZ_SCRIPT
set -euo pipefail
script=${1:?usage: fuzz_script_test.sh FUZZ_SCRIPT}
work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-script-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$script" "$work/scripts/fuzz.sh"
cat >"$work/scripts/packages.sh" <<'SH'
project_packages=()
install_missing() { echo "reached the packages"; exit 42; }
SH

failures=0
# setting, value, expected exit status (42: accepted, the packages reached)
cases=(
  "FUZZ_SLOW|abc|2" "FUZZ_SLOW|5s|2" "FUZZ_SLOW|0|2" "FUZZ_SLOW| 5|2" "FUZZ_SLOW|-1|2" "FUZZ_SLOW|1234567890|2"
  "FUZZ_SLOW||42" "FUZZ_SLOW|7|42" "FUZZ_SLOW|999999999|42" "FUZZ_SLOW|08|42"
  "FUZZ_TIMEOUT|abc|2" "FUZZ_TIMEOUT|0|2" "FUZZ_TIMEOUT|25|42"
  "FUZZ_RSS_MB|2g|2" "FUZZ_RSS_MB|4096|42"
  "FUZZ_JOBS|0|2" "FUZZ_JOBS|x|2" "FUZZ_JOBS|2|42"
  "FUZZ_BUILD_JOBS|four|2" "FUZZ_BUILD_JOBS|4|42"
  # The run time, given as the first argument.
  "SECONDS|0|2" "SECONDS|4294967296|2" "SECONDS|1000000000|2" "SECONDS|60s|2" "SECONDS|-5|2" "SECONDS|x|2"
  "SECONDS|1|42" "SECONDS|999999999|42" "SECONDS||42"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name value expected <<<"$c"
  status=0
  if [ "$name" = SECONDS ]; then
    FUZZ_OUT="$work/out" bash "$work/scripts/fuzz.sh" "$value" some_harness >"$work/stdout" 2>"$work/stderr" ||
      status=$?
  else
    env "$name=$value" FUZZ_OUT="$work/out" bash "$work/scripts/fuzz.sh" 1 >"$work/stdout" 2>"$work/stderr" ||
      status=$?
  fi
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL: $name='$value': exit status $status, not $expected"
    sed 's/^/    /' "$work/stdout" "$work/stderr"
    failures=$((failures + 1))
  elif [ "$expected" -eq 2 ] && ! grep -q "$name" "$work/stderr"; then
    echo "FAIL: $name='$value': the refusal does not name the setting"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "fuzz_script_test: ${#cases[@]} cases passed"
