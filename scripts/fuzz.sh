#!/usr/bin/env bash
# Runs every fuzz target on the build of scripts/test.sh, starting from the seed corpus in
# fuzz/corpus; new inputs go to build/test/fuzz/<target>.scratch, findings (crash-*, leak-*,
# timeout-*, oom-* inputs) to build/test/fuzz/<target>.findings.
#   scripts/fuzz.sh [SECONDS]        each target for SECONDS (default 600)
#   scripts/fuzz.sh --runs N [JOBS]  each target until it has tried N inputs, in JOBS processes
#                                    (default 1) of N / JOBS inputs each, sharing one corpus
# Prints per target: inputs tried, time, coverage (edges reached of the instrumented ones, and
# features), corpus size and findings. Fails when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
    sed -n '2,9s/^# \{0,1\}//p' scripts/fuzz.sh
    exit 0
fi
runs=0
jobs=1
seconds=600
if [ "${1:-}" = --runs ]; then
    runs=${2:-}
    jobs=${3:-1}
    if ! [[ $runs =~ ^[0-9]+$ && $jobs =~ ^[1-9][0-9]*$ ]]; then
        echo "fuzz.sh: --runs N [JOBS] takes whole numbers (see --help)" >&2
        exit 2
    fi
else
    seconds=${1:-600}
    if ! [[ $seconds =~ ^[0-9]+$ ]]; then
        echo "fuzz.sh: SECONDS is a whole number (see --help)" >&2
        exit 2
    fi
fi

scripts/deps.sh test
CC=clang CXX=clang++ cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCUBESPHERE_SANITIZE=ON -DCUBESPHERE_FUZZ=ON >/dev/null
cmake --build build/test --target fuzz_bmp_read fuzz_bmp_rle8 fuzz_font_descriptor

root=$PWD
found=0
for target in fuzz_bmp_read fuzz_bmp_rle8 fuzz_font_descriptor; do
    dir=$root/build/test/fuzz
    scratch=$dir/$target.scratch
    findings=$dir/$target.findings
    logs=$dir/$target.logs
    mkdir -p "$scratch" "$findings"
    rm -rf "$logs"
    mkdir "$logs"
    options=(-max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/")
    if [ "$runs" -gt 0 ]; then
        echo "== $target, $runs inputs in $jobs process(es)"
        options+=(-runs=$(( (runs + jobs - 1) / jobs )))
    else
        echo "== $target, $seconds s"
        options+=(-max_total_time="$seconds")
    fi
    start=$(date +%s)
    # Each process writes its own log (fuzz-<i>.log in the log folder); one process, one log.
    (cd "$logs" && "$dir/$target" "${options[@]}" -jobs="$jobs" -workers="$jobs" \
        "$scratch" "$root/fuzz/corpus/$target" >/dev/null 2>&1) || true
    elapsed=$(( $(date +%s) - start ))
    # The figures of every process: inputs add up, coverage is the best any process reached.
    # "Loaded 1 modules (N inline 8-bit counters)" gives the edges instrumented.
    cat "$logs"/fuzz-*.log | awk -v target="$target" -v elapsed="$elapsed" \
        -v corpus="$(find "$scratch" -type f | wc -l)" \
        -v findings="$(find "$findings" -type f | wc -l)" '
        /inline 8-bit counters/ { for (i = 1; i <= NF; i++) if ($i ~ /^\(/) edges = substr($i, 2) }
        /stat::number_of_executed_units:/ { inputs += $2; processes++ }
        / cov: / { for (i = 1; i < NF; i++) {
                       if ($i == "cov:" && $(i + 1) > cov) cov = $(i + 1)
                       if ($i == "ft:" && $(i + 1) > ft) ft = $(i + 1) } }
        /stat::peak_rss_mb:/ { if ($2 > rss) rss = $2 }
        END {
            printf "%s: %d inputs in %d s (%d a second, %d process(es)); coverage %d of %d " \
                   "edges (%.1f %%), %d features; corpus %d inputs; peak RSS %d MB; " \
                   "findings %d\n", target, inputs, elapsed, inputs / (elapsed ? elapsed : 1),
                   processes, cov, edges, edges ? 100 * cov / edges : 0, ft, corpus, rss,
                   findings
        }'
    if [ -n "$(ls -A "$findings")" ]; then
        found=1
        echo "   findings in $findings: $(ls "$findings" | tr '\n' ' ')"
        grep -h -m 3 -E 'ERROR|SUMMARY' "$logs"/fuzz-*.log | sed 's/^/   /' || true
    fi
done
exit "$found"
