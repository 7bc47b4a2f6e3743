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
