#!/usr/bin/env bash
# Sets everything up, builds, and runs the demonstration.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Only the programs the demo runs: no tests, no benchmarks.
"$top/scripts/setup.sh" build/release --target programs -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$top/scripts/run-demo.sh" "$top/build/release"
