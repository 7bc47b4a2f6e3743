#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
#
# Then, on CI (CI=true) or when KV_SANITIZER_PASS=1, a second pass: a Debug build in
# build-asan/ (or $KV_SANITIZER_BUILD_DIR) with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, running every test again. Any report fails the run, also one from
# a program a test started (address and leak reports land in build-asan/sanitizer-logs/ and are
# printed at the end).
# KV_SANITIZER_PASS=0 skips it on CI too.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-reports.sh
bash scripts/deps.sh
bash scripts/build.sh
build="${KV_BUILD_DIR:-build}"
export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 300

default_pass=0
[ "${CI:-}" = true ] && default_pass=1
[ "${KV_SANITIZER_PASS:-$default_pass}" = 1 ] || exit 0

echo "== Sanitizer pass (address, leak, undefined behaviour)"
# A CI checkout is thrown away afterwards: give the first build's disk back before the second,
# larger one (both together can fill a small runner).
if [ "${CI:-}" = true ] && [ "${KV_KEEP_BUILD:-0}" != 1 ]; then
    rm -rf "$build"
fi
sbuild="${KV_SANITIZER_BUILD_DIR:-build-asan}"
cmake -S . -B "$sbuild" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=address,undefined >/dev/null
cmake --build "$sbuild" --parallel "$jobs"
logs="$sbuild/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
status=0
ctest --test-dir "$sbuild" --output-on-failure --parallel "$jobs" || status=$?
print_sanitizer_reports "$logs" "Sanitizer pass" || status=1
# Undefined behaviour is reported on the standard error of the process where it happened, also
# of a program a test started and whose output it passes on; ctest keeps the output of every
# test, passed or not.
output="$sbuild/Testing/Temporary/LastTest.log"
if grep -n -e ': runtime error: ' -e 'ERROR: AddressSanitizer' -e 'ERROR: LeakSanitizer' "$output"; then
    echo "Sanitizer pass: reports in the test output ($output), see above." >&2
    status=1
fi
[ "$status" -eq 0 ] && echo "Sanitizer pass: clean."
exit "$status"
