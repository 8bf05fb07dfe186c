#!/usr/bin/env bash
# The demonstration itself, run against an existing build tree.
#   scripts/run-demo.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: scripts/run-demo.sh BUILD_DIR}

# Everything runs under a private root, so no real host path is touched.
root=$(mktemp -d /tmp/vxagents-demo.XXXXXX)
trap 'rm -rf "$root"' EXIT
export AGF_HOST_ROOT="$root"

echo "== Programs built"
for p in "$build"/platform/*/* "$build"/tools/* "$build"/zvx/* ; do
  [ -f "$p" ] && [ -x "$p" ] && echo "  $(basename "$p")"
done | sort -u
