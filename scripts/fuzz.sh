#!/usr/bin/env bash
# Builds the fuzzing harnesses of tests/fuzz/ (clang, libFuzzer, address and undefined-behaviour
# checks) in a build folder of their own and runs them.
#
#   bash scripts/fuzz.sh                 every harness, 60 s each
#   bash scripts/fuzz.sh layoutfile 600  one harness, ten minutes (a,b,c: those harnesses)
#   bash scripts/fuzz.sh all 15          every harness, 15 s each (CI)
#
# Each run starts from the harness's seeds and saved findings (tests/fuzz/corpus/<target>/,
# tests/fuzz/regressions/<target>/); what it learns stays in <build>/fuzz-work/<target>/corpus.
# A crash, a leak, undefined behaviour, an input that takes over 2 s or memory over 512 MB is a
# finding: its input is written to <build>/fuzz-work/<target>/findings/, its path is printed, and
# the script exits non-zero. Keep such an input under tests/fuzz/regressions/<target>/ once the
# reader is mended: the plain test build replays it (tst_fuzz_regress_<target>).
#
# KV_FUZZ_BUILD_DIR  build folder (build-fuzz)
# KV_FUZZ_BUILD_ONLY 1: build the harnesses and stop
# KV_FUZZ_JOBS       harnesses run at once (1); each runs on one core
# KV_BUILD_JOBS      build jobs (all cores)
# KV_FUZZ_OPT        the harnesses' optimisation (-O1); the test command's short pass builds with
#                    -O0, which builds in far less time and runs fast enough for a few seconds
# KV_FUZZ_TIMEOUT    seconds one input may take before it counts as a hang (2); the test command's
#                    short pass gives 10, so that a machine busy with other work never fails CI
#                    with a slow input that is no hang
set -euo pipefail
cd "$(dirname "$0")/.."

only="${1:-all}"
seconds="${2:-60}"
build="${KV_FUZZ_BUILD_DIR:-build-fuzz}"
runners="${KV_FUZZ_JOBS:-1}"
timeout="${KV_FUZZ_TIMEOUT:-2}"

bash scripts/deps.sh fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DKV_DEBUG_LEVEL=1 "-DCMAKE_CXX_FLAGS_DEBUG=${KV_FUZZ_OPT:--O1}" >/dev/null

# name, executable, -max_len, dictionary, seeds, saved findings
mapfile -t harnesses < <(awk -F'\t' -v only=",$only," 'only == ",all," || index(only, "," $1 ",")' "$build/fuzzers.txt")
if [ ${#harnesses[@]} -eq 0 ]; then
    echo "fuzz.sh: no harness named '$only'; there are: $(cut -f1 "$build/fuzzers.txt" | tr '\n' ' ')" >&2
    exit 2
fi
targets=()
for line in "${harnesses[@]}"; do
    targets+=("fuzz_$(cut -f1 <<<"$line")")
done
cmake --build "$build" --parallel "${KV_BUILD_JOBS:-$(nproc)}" --target "${targets[@]}"
[ "${KV_FUZZ_BUILD_ONLY:-0}" = 1 ] && exit 0

export QT_QPA_PLATFORM=offscreen
# The harness links the sanitizer runtime as a shared library, as the rest of the build does, so
# the runtime comes after the C++ library in the load order; it still comes before everything
# that allocates.
# A small quarantine of freed memory, so that the memory limit judges the reader rather than the
# checker.
export ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=64"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# run_one LINE: one harness for $seconds; its libFuzzer output goes to its log.
run_one() {
    local name exe max_len dict seeds saved
    IFS=$'\t' read -r name exe max_len dict seeds saved <<<"$1"
    local work="$build/fuzz-work/$name"
    mkdir -p "$work/corpus" "$work/findings"
    local args=(-max_len="$max_len" -timeout="$timeout" -rss_limit_mb=512 -max_total_time="$seconds"
        -print_final_stats=1 -artifact_prefix="$work/findings/")
    [ "$dict" = - ] || args+=(-dict="$dict")
    local inputs=("$work/corpus")
    [ -d "$seeds" ] && inputs+=("$seeds")
    [ -d "$saved" ] && inputs+=("$saved")
    local home="$work/test-home"
    mkdir -p "$home"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" nice "$exe" "${args[@]}" "${inputs[@]}" >"$work/log.txt" 2>&1 || true
}

for line in "${harnesses[@]}"; do
    name=$(cut -f1 <<<"$line")
    rm -rf "$build/fuzz-work/$name/findings"
done
running=0
for line in "${harnesses[@]}"; do
    run_one "$line" &
    running=$((running + 1))
    if [ "$running" -ge "$runners" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

status=0
printf "\n== Fuzzing, %s s each\n" "$seconds"
printf "  %-16s %10s %8s %8s %8s  %s\n" harness runs exec/s cov ft findings
for line in "${harnesses[@]}"; do
    name=$(cut -f1 <<<"$line")
    work="$build/fuzz-work/$name"
    log="$work/log.txt"
    # The last status line ("#N DONE cov: C ft: F ..." or the last "#N ... cov: C ft: F ...").
    last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    # A "slow-unit" is no finding: libFuzzer keeps an input that took long without reaching the
    # time limit, which a machine that stalls the whole process also produces. It is named only.
    mapfile -t found < <(find "$work/findings" -type f ! -name 'slow-unit-*' 2>/dev/null | sort)
    mapfile -t slow < <(find "$work/findings" -type f -name 'slow-unit-*' 2>/dev/null | sort)
    if [ -z "$runs" ] && [ ${#found[@]} -eq 0 ]; then
        # No final statistics and nothing saved: the harness did not start or did not end well.
        echo "  $name: the run did not finish; its log ($log) ends:" >&2
        tail -20 "$log" >&2
        status=1
        continue
    fi
    printf "  %-16s %10s %8s %8s %8s  %s\n" "$name" "${runs:--}" "${rate:--}" "${cov:--}" "${ft:--}" "${#found[@]}"
    if [ ${#found[@]} -gt 0 ]; then
        status=1
        grep -E -m3 'ERROR: |runtime error: |ALARM: |out-of-memory' "$log" | sed 's/^/      /' || true
        for f in "${found[@]}"; do
            echo "      finding: $f"
        done
        echo "      log: $log"
    fi
    for f in "${slow[@]}"; do
        echo "      slow input (not a finding): $f"
    done
done
exit "$status"
