# Sourced by the sanitizer scripts. print_sanitizer_reports FOLDER LABEL prints every report
# file the sanitizers left in FOLDER and returns 1 when there was any.
print_sanitizer_reports() {
    local reports=("$1"/*)
    [ -e "${reports[0]}" ] || return 0
    local report
    for report in "${reports[@]}"; do
        echo "== $report"
        cat "$report"
    done
    echo "$2: ${#reports[@]} report file(s), see above." >&2
    return 1
}

# sanitizer_report_digest FOLDER: a few lines per report file (its process, the error, the first
# frames of its first stack and the summary) for the list of failures at the end of a run, where
# CI still shows them.
sanitizer_report_digest() {
    local report shown=0
    for report in "$1"/*; do
        [ -e "$report" ] || return 0
        if [ "$shown" -ge 3 ]; then
            echo "  ... and $(($(ls "$1" | wc -l) - shown)) more in $1"
            return 0
        fi
        echo "  $(basename "$report"):"
        awk '/(ERROR|WARNING): [A-Za-z]*Sanitizer/ || /SUMMARY: / { print; next }
             /^ *#[0-9]+ / && !done { if (++frames <= 4) print; next }
             frames > 0 { done = 1 }' "$report" | cut -c1-240 | sed 's/^ */    /'
        shown=$((shown + 1))
    done
}

# rerun_leak_checker_crashes BUILD LOGS: runs once more each failed test of the last ctest run in
# BUILD whose only trouble was the leak checker's own crash at exit: every one of its functions
# passed, and the report files it left in LOGS say only that the checker's tracer died while it
# stopped the threads ("Tracer caught signal", "LeakSanitizer has encountered a fatal error"),
# with no finding. Such files are moved to BUILD/sanitizer-runtime-crashes. A test with any other
# failure or any finding is never run again. Sets kv_rerun_passed to the names that passed the
# second time (a|b|c) and notes each one in the run's table; returns 0 when no failure is left.
rerun_leak_checker_crashes() {
    local dir="$1" logs="$2" test report candidates=() left=0
    local aside="$dir/sanitizer-runtime-crashes" lastlog="$dir/Testing/Temporary/LastTest.log"
    kv_rerun_passed=""
    local failed
    failed=$(sed -n '/^The following tests FAILED:/,$p' "$dir/ctest-output.txt" |
        sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p')
    for test in $failed; do
        local reports=("$logs"/report."$test".*) eligible=1
        [ -e "${reports[0]}" ] || eligible=0
        if [ "$eligible" = 1 ]; then
            # Nothing but the checker's own words: the tracer's signal, the fatal error and its hints.
            grep -q 'Tracer caught signal' "${reports[@]}" || eligible=0
            grep -q 'LeakSanitizer has encountered a fatal error' "${reports[@]}" || eligible=0
            ! grep -h -v -E '^$|Tracer caught signal [0-9]+|LeakSanitizer has encountered a fatal error|==[0-9]+==HINT: ' \
                "${reports[@]}" | grep -q . || eligible=0
        fi
        if [ "$eligible" = 1 ]; then
            # The test's own output: QtTest's totals with nothing failed, no failed function.
            local output
            output=$(awk -v t="$test" '$0 ~ "^[0-9]+/[0-9]+ Test: " t "$" { on = 1 }
                                       on { print }
                                       on && index($0, "\"" t "\" end time") == 1 { on = 0 }' "$lastlog")
            grep -q -E 'Totals: [0-9]+ passed, 0 failed' <<<"$output" || eligible=0
            ! grep -q 'FAIL! ' <<<"$output" || eligible=0
        fi
        if [ "$eligible" = 1 ]; then
            mkdir -p "$aside"
            mv "${reports[@]}" "$aside"/
            candidates+=("$test")
        else
            left=$((left + 1))
        fi
    done
    # A failed run with no failed test named (ctest itself stopped) stays failed.
    [ -n "$failed" ] || return 1
    [ "${#candidates[@]}" -gt 0 ] || return 1
    local pattern
    pattern=$(IFS='|'; echo "${candidates[*]}")
    echo "== Running once more, after the leak checker's own crash at exit: ${candidates[*]}"
    cp "$lastlog" "$dir/LastTest-first-run.log"
    ctest --test-dir "$dir" -R "^($pattern)\$" --output-on-failure 2>&1 | tee "$dir/ctest-rerun.txt" || true
    cat "$dir/LastTest-first-run.log" "$lastlog" >"$dir/LastTest-both-runs.log"
    mv "$dir/LastTest-both-runs.log" "$lastlog"
    local rerun_failed
    rerun_failed=$(sed -n '/^The following tests FAILED:/,$p' "$dir/ctest-rerun.txt" |
        sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) .*/\1/p')
    for test in "${candidates[@]}"; do
        local again=("$logs"/report."$test".*)
        if grep -qx "$test" <<<"$rerun_failed" || [ -e "${again[0]}" ]; then
            left=$((left + 1))
            note_rerun "  $test: failed again (see above)"
        else
            kv_rerun_passed+="${kv_rerun_passed:+|}$test"
            note_rerun "  $test: passed; its first run passed every function, then the leak checker's tracer crashed at exit ($(grep -h -m1 -o 'Tracer caught signal [0-9]*' "$aside"/report."$test".* | head -1)); files in $aside"
        fi
    done
    return "$((left > 0))"
}
