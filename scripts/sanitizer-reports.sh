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
