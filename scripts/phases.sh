# Sourced by scripts/test.sh: times the phases of a run and prints them, with the slowest tests
# of each test pass, when the run ends (passed or not), so that a slower CI shows where at once.
#
#   phase_begin NAME / phase_end        time one phase
#   slowest_tests_from FILE LABEL       keep the ten slowest tests of a ctest output
#   print_phases                        the table (from an EXIT trap)

kv_phase_names=()
kv_phase_seconds=()
kv_phase_name=""
kv_phase_start=0
kv_run_start=$SECONDS
kv_slowest=""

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
    return "$status"
}
