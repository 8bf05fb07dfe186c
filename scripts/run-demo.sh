#!/usr/bin/env bash
# The demonstration itself, run against an existing build tree.
#   scripts/run-demo.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: scripts/run-demo.sh BUILD_DIR}" && pwd)
vx="$build/platform/vx"
qm=DEMO.QM

# Everything runs under a private root, so no real host path is touched and a
# second run needs no clean-up.
root=$(mktemp -d /tmp/vxagents-demo.XXXXXX)
cleanup() {
  "$vx/endvxm" -i "$qm" >/dev/null 2>&1 || true
  rm -rf "$root"
}
trap cleanup EXIT
export AGF_HOST_ROOT="$root"

step() { printf '\n== %s\n' "$*"; }

step "Create and start queue manager $qm"
"$vx/crtvxm" -q "$qm"
"$vx/strvxm" "$qm"
"$vx/dspvxm"

step "Put three messages on SYSTEM.DEFAULT.LOCAL.QUEUE"
printf 'first message\nsecond message\nthird message\n' | "$vx/vxsput" SYSTEM.DEFAULT.LOCAL.QUEUE "$qm"

step "Browse them"
"$vx/vxsget" -b SYSTEM.DEFAULT.LOCAL.QUEUE "$qm"

step "Stop the queue manager"
"$vx/endvxm" -i "$qm"
"$vx/dspvxm"
