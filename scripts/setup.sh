#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then
# configures and builds one build tree (all of it, or the targets named).
#   scripts/setup.sh BUILD_DIR [--target NAME]... [extra cmake arguments...]
set -euo pipefail

. "$(dirname "$0")/packages.sh"
install_missing "${project_packages[@]}"

# The broker agent's user must belong to the groups vxbrkrs and vxm.
for g in vxbrkrs vxm; do
  if ! getent group "$g" >/dev/null; then
    echo "setup: creating group $g"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" groupadd "$g"
  fi
done

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: scripts/setup.sh BUILD_DIR [--target NAME]... [cmake arguments]}
shift
case "$build" in /*) ;; *) build="$top/$build" ;; esac
targets=()
cmake_args=()
while [ $# -gt 0 ]; do
  if [ "$1" = --target ]; then
    targets+=(--target "${2:?--target needs a name}")
    shift 2
  else
    cmake_args+=("$1")
    shift
  fi
done

# Configure every time: folders are picked up when they gain a CMakeLists.txt,
# which the build tool alone would not notice.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" "${cmake_args[@]}" >/dev/null
else
  cmake -S "$top" -B "$build" -G Ninja "${cmake_args[@]}"
fi
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
