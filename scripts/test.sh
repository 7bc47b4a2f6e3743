#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
#
# Locally: a RelWithDebInfo build in build/ (or $KV_BUILD_DIR) and one test run. With
# KV_SANITIZER_PASS=1 a second pass follows: a Debug build in build-asan/ (or
# $KV_SANITIZER_BUILD_DIR), compiled with Clang (or $KV_SANITIZER_CXX) with AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer, running every test again.
#
# On CI (CI=true) there is one build and one run, the sanitizer one: every test runs under the
# sanitizers, and building twice would cost CI's time for nothing (KV_SANITIZER_PASS=0 gives the
# plain build and run instead). A short fuzzing pass follows it: every harness of tests/fuzz/ runs
# for KV_FUZZ_SECONDS (12) from its seeds (scripts/fuzz.sh); a finding fails the run.
#
# Any sanitizer report fails the run, also one from a program a test started (address and leak
# reports land in <build>/sanitizer-logs/ and are printed at the end). The run ends with the time
# of each phase and the slowest tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-reports.sh
source scripts/phases.sh
trap print_phases EXIT

jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen

# run_tests DIR LABEL: the whole suite of the build in DIR, its output kept for the summary.
run_tests() {
    local dir="$1" label="$2" status=0
    phase_begin "tests ($label)"
    ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" 2>&1 | tee "$dir/ctest-output.txt" ||
        status=$?
    phase_end
    slowest_tests_from "$dir/ctest-output.txt" "$label"
    threads_left_from "$dir/Testing/Temporary/LastTest.log" "$label"
    failures_from "$dir/ctest-output.txt" "$label"
    return "$status"
}

# sanitizer_pass DIR: configure, build and run the suite with the sanitizers; fails on any report.
sanitizer_pass() {
    local dir="$1" status=0
    echo "== Sanitizer pass (address, leak, undefined behaviour)"
    phase_begin "configure (sanitizers)"
    # Clang builds this tree in half the time GCC takes, and its runtime checks the same. Line
    # tables are all a sanitizer's stack trace needs; full debug information only slows the build.
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=address,undefined \
        -DCMAKE_CXX_COMPILER="${KV_SANITIZER_CXX:-clang++}" -DKV_DEBUG_LEVEL="${KV_DEBUG_LEVEL:-1}" >/dev/null
    phase_end
    phase_begin "build (sanitizers)"
    cmake --build "$dir" --parallel "$jobs"
    phase_end
    local logs="$dir/sanitizer-logs"
    rm -rf "$logs"
    mkdir -p "$logs"
    run_tests "$dir" sanitizers || status=$?
    if ! print_sanitizer_reports "$logs" "Sanitizer pass"; then
        note_failure "Sanitizer reports from programs the tests started (all of them under \"Sanitizer pass\" above):"
        note_failure "$(sanitizer_report_digest "$logs")"
        status=1
    fi
    # Undefined behaviour is reported on the standard error of the process where it happened, also
    # of a program a test started and whose output it passes on; ctest keeps the output of every
    # test, passed or not.
    local output="$dir/Testing/Temporary/LastTest.log"
    if grep -n -e ': runtime error: ' -e 'ERROR: AddressSanitizer' -e 'ERROR: LeakSanitizer' "$output"; then
        echo "Sanitizer pass: reports in the test output ($output), see above." >&2
        note_failure "Sanitizer reports in the test output: see \"Sanitizer pass\" above."
        status=1
    fi
    [ "$status" -eq 0 ] && echo "Sanitizer pass: clean."
    return "$status"
}

# fuzz_pass SECONDS: every fuzzing harness for SECONDS from its seeds and saved findings, several at
# once, in a build folder of its own that holds only the harnesses and the libraries they link.
fuzz_pass() {
    local seconds="$1" status=0
    echo "== Fuzzing pass ($seconds s per harness)"
    phase_begin "build (fuzzing harnesses)"
    KV_FUZZ_BUILD_ONLY=1 KV_FUZZ_OPT=-O0 bash scripts/fuzz.sh all || status=$?
    phase_end
    if [ "$status" -ne 0 ]; then
        note_failure "The fuzzing harnesses did not build: see above."
        return "$status"
    fi
    phase_begin "fuzzing ($seconds s per harness)"
    KV_FUZZ_JOBS="$jobs" KV_FUZZ_TIMEOUT=10 KV_FUZZ_OPT=-O0 bash scripts/fuzz.sh all "$seconds" || status=$?
    phase_end
    [ "$status" -eq 0 ] || note_failure "Fuzzing found inputs that fail: see the fuzzing table above."
    return "$status"
}

default_pass=0
[ "${CI:-}" = true ] && default_pass=1
sanitizers="${KV_SANITIZER_PASS:-$default_pass}"

phase_begin dependencies
if [ "$sanitizers" = 1 ]; then
    bash scripts/deps.sh sanitizers
else
    bash scripts/deps.sh
fi
phase_end
sbuild="${KV_SANITIZER_BUILD_DIR:-build-asan}"

if [ "${CI:-}" = true ] && [ "$sanitizers" = 1 ]; then
    status=0
    sanitizer_pass "$sbuild" || status=$?
    # Also after a failed test pass: a run that failed shows every finding at once.
    fuzz_pass "${KV_FUZZ_SECONDS:-12}" || status=1
    exit "$status"
fi

build="${KV_BUILD_DIR:-build}"
phase_begin configure
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
phase_end
phase_begin build
cmake --build "$build" --parallel "$jobs"
phase_end
run_tests "$build" plain
[ "$sanitizers" = 1 ] || exit 0
sanitizer_pass "$sbuild"
