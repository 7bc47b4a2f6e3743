#!/usr/bin/env bash
# Configures and builds into build/ (or $KV_BUILD_DIR): everything, or only the targets named
# on the command line (bash scripts/build.sh Orvik kv_demofleet).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KV_BUILD_DIR:-build}"
# A new build folder keeps line tables only as debug information: a debugger's or a crash report's
# stack trace still names file and line, and the first build, the one a new user waits for, is
# shorter. It is compiled with Clang when the machine has it (scripts/deps.sh installs it): with
# the precompiled headers Clang builds the client in a third of the time GCC takes. The folder's
# own choices stand afterwards; $CXX, when set, picks the compiler of a new folder.
first=()
if [ ! -f "$build/CMakeCache.txt" ]; then
    first=(-DKV_DEBUG_LEVEL=1)
    if [ -z "${CXX:-}" ] && command -v clang++ >/dev/null; then
        first+=(-DCMAKE_CXX_COMPILER=clang++)
    fi
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${first[@]}" >/dev/null
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
