#!/usr/bin/env bash
# Sets everything up, builds, and runs the demonstration.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$top/scripts/run-demo.sh" "$top/build/release"
