#!/usr/bin/env bash
# Builds a ThreadSanitizer tree in build-tsan/ (or $KV_TSAN_BUILD_DIR) and runs every test that
# starts a thread of ours: the tests labelled "threads" where they are declared
# (tests/**/CMakeLists.txt). Not part of CI: the run is long, and Qt is not built for it, so
# tests/sanitizers/tsan.supp keeps Qt's own hand-overs between threads quiet (KV_TSAN_ALL=1 runs
# without it). Extra arguments go to ctest (e.g. -R tst_logwriter to run fewer).
#
# Compiled with GCC: its thread runtime is a shared library that every instrumented library
# names, which is how the runtime tells our libraries from Qt's. Clang links its runtime into
# the executable alone, so our shared libraries would count as uninstrumented and their races
# would go unseen (and its shared runtime does not start).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-reports.sh
bash scripts/deps.sh
build="${KV_TSAN_BUILD_DIR:-build-tsan}"
jobs="${KV_TSAN_JOBS:-4}"
suppress=ON
[ "${KV_TSAN_ALL:-0}" = 1 ] && suppress=OFF
started=$(date +%s)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=thread -DCMAKE_CXX_COMPILER=g++ \
    -DKV_SANITIZER_SUPPRESSIONS=$suppress >/dev/null
mapfile -t tests < <(ctest --test-dir "$build" -N -L '^threads$' "$@" | sed -n 's/^ *Test *#[0-9]*: //p')
if [ "${#tests[@]}" -eq 0 ]; then
    echo "ThreadSanitizer: no test labelled threads." >&2
    exit 1
fi
echo "ThreadSanitizer: ${#tests[@]} tests: ${tests[*]}"
# A test run as several shards is one executable: its target is the test's name without "-shard<n>".
mapfile -t targets < <(printf '%s\n' "${tests[@]}" | sed 's/-shard[0-9]*$//' | sort -u)
nice cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"
logs="$build/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
export QT_QPA_PLATFORM=offscreen
status=0
# The thread sanitizer's own shadow memory wants a fixed address layout: without address space
# randomisation its runtime starts on kernels with many random mmap bits.
runner=()
command -v setarch >/dev/null && runner=(setarch "$(uname -m)" -R)
"${runner[@]}" ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 900 -L '^threads$' "$@" ||
    status=$?
print_sanitizer_reports "$logs" "ThreadSanitizer" || status=1
elapsed=$(($(date +%s) - started))
if [ "$status" -eq 0 ]; then
    echo "ThreadSanitizer: clean over ${#tests[@]} tests in $((elapsed / 60)) min $((elapsed % 60)) s."
else
    echo "ThreadSanitizer: reports or failures over ${#tests[@]} tests in $((elapsed / 60)) min $((elapsed % 60)) s." >&2
fi
exit "$status"
