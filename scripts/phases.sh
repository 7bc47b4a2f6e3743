# Sourced by scripts/test.sh: times the phases of a run and prints them, with the slowest tests
# of each test pass, when the run ends (passed or not), so that a slower CI shows where at once.
#
#   phase_begin NAME / phase_end        time one phase
#   slowest_tests_from FILE LABEL       keep the ten slowest tests of a ctest output
#   threads_left_from LOG LABEL         keep the tests that left threads running at exit
#   failures_from FILE LABEL            keep the failed tests of a ctest output, with their failures
#   note_failure TEXT                   keep a line on another kind of failure
#   print_phases                        the table (from an EXIT trap)
#
# The failures come last: CI may show only the end of a run's output.

kv_phase_names=()
kv_phase_seconds=()
kv_phase_name=""
kv_phase_start=0
kv_run_start=$SECONDS
kv_slowest=""
kv_threads_left=""
kv_failures=""

phase_begin() {
    kv_phase_name="$1"
    kv_phase_start=$SECONDS
}

phase_end() {
    kv_phase_names+=("$kv_phase_name")
    kv_phase_seconds+=($((SECONDS - kv_phase_start)))
    kv_phase_name=""
}

slowest_tests_from() {
    local table
    # ctest's result lines: "  3/230 Test  #17: tst_name ......   Passed    1.23 sec"
    table=$(sed -n 's/^ *[0-9]*\/[0-9]* *Test *#[0-9]*: \([^ ]*\) .* \([0-9.]*\) sec$/\2 \1/p' "$1" |
        sort -rn | head -10 | awk '{ printf "  %8.1f s  %s\n", $1, $2 }')
    kv_slowest+="Slowest tests ($2):"$'\n'"$table"$'\n'
}

threads_left_from() {
    local left
    # ctest's log names each test ("12/230 Test: tst_name") before its output; the tests' exit
    # handler (tests/support/kvthreadsatexit.cpp) names the threads that were never ended.
    left=$(awk '/^[0-9]+\/[0-9]+ Test: / { test = $3 }
                sub(/^Threads still running at exit:/, "") { print "  " test ":" $0 }' "$1" | cut -c1-300)
    [ -z "$left" ] || kv_threads_left+="Threads left running at exit ($2):"$'\n'"$left"$'\n'
}

failures_from() {
    local failed details
    # ctest's list at the end: "The following tests FAILED:" then "\t 17 - tst_name (Failed)".
    failed=$(sed -n '/^The following tests FAILED:/,$p' "$1" | sed -n 's/^[[:space:]]*[0-9]* - /  /p')
    [ -n "$failed" ] || return 0
    # What each failure said: QtTest's FAIL! and its location, a timeout, a sanitizer's summary.
    details=$(grep -E -A1 -e 'FAIL! ' -e '\*\*\*Timeout' -e 'SUMMARY: [A-Za-z]*Sanitizer' \
        -e ': runtime error: ' "$1" | grep -v -e '^--$' | cut -c1-300 | head -40)
    kv_failures+="Failed tests ($2):"$'\n'"$failed"$'\n'
    [ -z "$details" ] || kv_failures+="$details"$'\n'
}

note_failure() {
    kv_failures+="$1"$'\n'
}

print_phases() {
    local status=$?
    # A phase cut short by a failure still counts, up to the failure.
    if [ -n "$kv_phase_name" ]; then
        phase_end
        kv_phase_names[-1]+=" (stopped)"
    fi
    echo
    echo "== Phases"
    local i
    for i in "${!kv_phase_names[@]}"; do
        printf "  %6d s  %s\n" "${kv_phase_seconds[$i]}" "${kv_phase_names[$i]}"
    done
    printf "  %6d s  %s\n" $((SECONDS - kv_run_start)) "in all"
    [ -z "$kv_slowest" ] || printf "%s" "$kv_slowest"
    [ -z "$kv_threads_left" ] || printf "%s" "$kv_threads_left"
    if [ -n "$kv_failures" ]; then
        echo
        echo "== Failures"
        printf "%s" "$kv_failures"
    fi
    return "$status"
}
