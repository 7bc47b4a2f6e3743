#!/usr/bin/env bash
# Builds a ThreadSanitizer tree in build-tsan/ (or $KV_TSAN_BUILD_DIR) and runs the tests that
# exercise our threads: the log writer, the live streams, the device message distributor and
# the device library. Not part of CI: Qt is not built for it, so its reports need a reading by
# hand (tests/sanitizers/tsan.supp keeps the known hand-overs inside Qt quiet; KV_TSAN_ALL=1
# runs without it). Extra arguments go to ctest (e.g. -R tst_logwriter).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-reports.sh
bash scripts/deps.sh
build="${KV_TSAN_BUILD_DIR:-build-tsan}"
suppress=ON
[ "${KV_TSAN_ALL:-0}" = 1 ] && suppress=OFF
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=thread \
    -DKV_SANITIZER_SUPPRESSIONS=$suppress >/dev/null
tests='^(tst_logwriter|tst_livestreams|tst_devmsgdistributor.*|tst_qkvosadapter)$'
targets=$(ctest --test-dir "$build" -N -R "$tests" | sed -n 's/^ *Test *#[0-9]*: //p')
cmake --build "$build" --parallel "$(nproc)" --target $targets
logs="$build/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
export QT_QPA_PLATFORM=offscreen
status=0
# The thread sanitizer's own shadow memory wants a fixed address layout: without address space
# randomisation its runtime starts on kernels with many random mmap bits.
runner=()
command -v setarch >/dev/null && runner=(setarch "$(uname -m)" -R)
"${runner[@]}" ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 900 -R "$tests" "$@" ||
    status=$?
print_sanitizer_reports "$logs" "ThreadSanitizer" || status=1
[ "$status" -eq 0 ] && echo "ThreadSanitizer: clean."
exit "$status"
