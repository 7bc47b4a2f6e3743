#!/usr/bin/env bash
# Configures and builds into build/ (or $KV_BUILD_DIR): everything, or only the targets named
# on the command line (bash scripts/build.sh Orvik kv_demofleet).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KV_BUILD_DIR:-build}"
# A new build folder keeps line tables only as debug information: a debugger's or a crash report's
# stack trace still names file and line, and the first build, the one a new user waits for, is
# shorter. The folder's own choice stands afterwards (-DKV_DEBUG_LEVEL= gives the full information).
first=()
[ -f "$build/CMakeCache.txt" ] || first=(-DKV_DEBUG_LEVEL=1)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${first[@]}" >/dev/null
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
