#!/usr/bin/env bash
# Installs what is missing, builds a Release tree in build-release/ (or $KV_BENCH_BUILD_DIR) and
# runs every benchmark of bench/CMakeLists.txt a number of times, each run with a temporary HOME
# of its own:
#
#   bash scripts/bench.sh [runs] [name-filter]
#
# runs defaults to 3; name-filter is an extended regular expression matched against the
# benchmark names (bash scripts/bench.sh 1 'startup|atrest'). A benchmark whose source says to run
# it under xvfb-run gets a virtual X display of its own (xvfb-run -a); the others draw offscreen.
# Each run may take $KV_BENCH_TIMEOUT seconds (default 1800). The output of every run is kept
# in <build>/bench-logs/.
#
# Every figure a benchmark judges is printed as "goal | figure | value | op goal | unit | ok" (or
# MISSED); the closing table lists each figure with its goal, the least, median and greatest
# value over the runs and how many runs met it. The script exits non-zero when any run of any
# benchmark exited non-zero (a missed goal, a failure, a time-out).
set -euo pipefail
cd "$(dirname "$0")/.."

runs="${1:-3}"
filter="${2:-}"
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: $0 [runs] [name-filter]" >&2
    exit 2
fi
build="${KV_BENCH_BUILD_DIR:-build-release}"
limit="${KV_BENCH_TIMEOUT:-1800}"

# Every benchmark target, in the order bench/CMakeLists.txt defines them.
mapfile -t all < <(grep -oE '^[[:space:]]*add_executable\((bench_[A-Za-z0-9_]+)' bench/CMakeLists.txt |
    sed -E 's/.*add_executable\(//')
benches=()
for name in "${all[@]}"; do
    if [ -z "$filter" ] || [[ "$name" =~ $filter ]]; then
        benches+=("$name")
    fi
done
if [ "${#benches[@]}" -eq 0 ]; then
    echo "no benchmark matches '$filter'" >&2
    exit 2
fi

bash scripts/deps.sh
echo "== Release build in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# A benchmark that the configuration leaves out (one whose libraries are missing) is said, not built.
mapfile -t defined < <(cmake --build "$build" --target help | grep -oE '^bench_[A-Za-z0-9_]+' || true)
buildable=()
missing=()
for name in "${benches[@]}"; do
    if printf '%s\n' "${defined[@]}" | grep -qx "$name"; then
        buildable+=("$name")
    else
        missing+=("$name")
    fi
done
if [ "${#buildable[@]}" -gt 0 ]; then
    cmake --build "$build" --parallel "$(nproc)" --target "${buildable[@]}"
fi

logs="$build/bench-logs"
rm -rf "$logs"
mkdir -p "$logs"
table="$logs/goals.tsv"
: >"$table"
statuses="$logs/status.tsv"
: >"$statuses"
homes=()
cleanup() {
    local home
    for home in "${homes[@]}"; do
        rm -rf "$home"
    done
}
trap cleanup EXIT

needs_x() {
    grep -q 'xvfb-run' "bench/$1.cpp"
}

for name in "${missing[@]}"; do
    echo "== $name: not defined in this configuration (missing libraries?)" >&2
    for ((run = 1; run <= runs; run++)); do
        printf '%s\t%s\t%s\n' "$name" "$run" "not built" >>"$statuses"
    done
done

for name in "${buildable[@]}"; do
    executable="$build/testbin/$name"
    for ((run = 1; run <= runs; run++)); do
        echo "== $name, run $run of $runs"
        home="$(mktemp -d "${TMPDIR:-/tmp}/bench-home-XXXXXX")"
        homes+=("$home")
        log="$logs/$name-$run.log"
        command=(timeout --kill-after=30 "$limit" "$executable")
        environment=(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
            XDG_RUNTIME_DIR="$home" QKV_ADAPTER_DATA="$home/recorders")
        if needs_x "$name"; then
            command=(xvfb-run -a "${command[@]}")
            environment=(-u QT_QPA_PLATFORM "${environment[@]}")
        else
            environment+=(QT_QPA_PLATFORM=offscreen)
        fi
        # A failing run is counted, not fatal: the benchmark's own status is the pipeline's first.
        set +e
        env "${environment[@]}" "${command[@]}" 2>&1 | tee "$log"
        status="${PIPESTATUS[0]}"
        set -e
        rm -rf "$home"
        printf '%s\t%s\t%s\n' "$name" "$run" "$status" >>"$statuses"
        # goal | figure | value | op goal | unit | verdict
        grep -E '^goal \| ' "$log" | awk -F ' \\| ' -v bench="$name" -v run="$run" 'NF >= 6 {
            printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\n", bench, run, $2, $3, $4, $5, $6
        }' >>"$table" || true
    done
done

echo
echo "== Goals over $runs run(s)"
awk -F '\t' '
    {
        key = $1 SUBSEP $3
        if (!(key in count)) {
            order[++keys] = key
            bench[key] = $1
            figure[key] = $3
            goal[key] = $5 " " $6
        }
        values[key, ++count[key]] = $4 + 0
        if ($7 == "ok")
            met[key]++
    }
    END {
        printf "%-22s %-52s %-20s %12s %12s %12s  %s\n", "benchmark", "figure", "goal", "min", "median", "max", "met"
        for (k = 1; k <= keys; k++) {
            key = order[k]
            n = count[key]
            for (i = 1; i <= n; i++)
                sorted[i] = values[key, i]
            for (i = 2; i <= n; i++) {
                v = sorted[i]
                for (j = i - 1; j >= 1 && sorted[j] > v; j--)
                    sorted[j + 1] = sorted[j]
                sorted[j + 1] = v
            }
            median = n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
            printf "%-22s %-52s %-20s %12.6g %12.6g %12.6g  %d/%d\n", bench[key], figure[key], goal[key],
                sorted[1], median, sorted[n], met[key] + 0, n
        }
    }' "$table"

echo
echo "== Exit status over $runs run(s)"
failed=0
for name in "${benches[@]}"; do
    passed="$(awk -F '\t' -v bench="$name" '$1 == bench && $3 == "0"' "$statuses" | wc -l)"
    others="$(awk -F '\t' -v bench="$name" '$1 == bench && $3 != "0" { printf " %s", $3 }' "$statuses")"
    printf '%-22s exit 0 in %d of %d%s\n' "$name" "$passed" "$runs" "${others:+ (others:$others)}"
    [ "$passed" -eq "$runs" ] || failed=1
done
echo "Logs: $logs"
exit "$failed"
