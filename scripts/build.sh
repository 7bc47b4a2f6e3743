#!/usr/bin/env bash
# Configures and builds into build/ (or $KV_BUILD_DIR): everything, or only the targets named
# on the command line (bash scripts/build.sh Orvik kv_demofleet).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KV_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
