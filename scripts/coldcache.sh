#!/usr/bin/env bash
# Checks that the GL tests hold on a cold Mesa shader cache, as on a new machine:
#   scripts/coldcache.sh [RUNS] [LABELS]
#       RUNS rounds (default 20) of the tests whose ctest label matches LABELS (default gl: the
#       in-process GL tests; 'gl|e2e|soak' adds the runs of the real program), each round with
#       MESA_SHADER_CACHE_DISABLE=true and an empty XDG_CACHE_HOME of its own, in build/test.
#   scripts/coldcache.sh clones [COUNT]
#       the whole of scripts/test.sh in COUNT (default 3) fresh clones of this checkout's HEAD,
#       each with an empty XDG_CACHE_HOME, one after the other, with their times.
# Prints one line per round and a tally; fails when any round failed. Logs stay in
# build/coldcache/ (the failed rounds' logs and, for clones, every clone's log).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
    sed -n '2,11s/^# \{0,1\}//p' scripts/coldcache.sh
    exit 0
fi
logs=$PWD/build/coldcache
mkdir -p "$logs"

if [ "${1:-}" = clones ]; then
    count=${2:-3}
    failed=0
    for i in $(seq "$count"); do
        work=$(mktemp -d /tmp/cubesphere-clone.XXXXXX)
        git clone -q "$PWD" "$work/src"
        mkdir "$work/cache"
        start=$(date +%s)
        if env -u DISPLAY XDG_CACHE_HOME=$work/cache "$work/src/scripts/test.sh" >"$logs/clone$i.log" 2>&1; then
            result=passed
        else
            result=FAILED
            failed=$((failed + 1))
        fi
        echo "clone $i ($work/src, $(git -C "$work/src" rev-parse --short HEAD)): $result in" \
             "$(( $(date +%s) - start )) s, $(grep -o '[0-9]* tests failed out of [0-9]*' \
                 "$logs/clone$i.log" || echo 'no ctest summary')"
        [ "$result" = passed ] && rm -rf "$work"
    done
    echo "$failed of $count clones failed"
    [ "$failed" -eq 0 ]
    exit
fi

runs=${1:-20}
labels=${2:-gl}
if ! [[ $runs =~ ^[0-9]+$ ]]; then
    echo "coldcache.sh: RUNS is a whole number (see --help)" >&2
    exit 2
fi

scripts/deps.sh test
CC=clang CXX=clang++ cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCUBESPHERE_SANITIZE=ON -DCUBESPHERE_FUZZ=ON >/dev/null
cmake --build build/test

# One virtual display for every round, kept over its clients coming and going (as in
# scripts/test.sh). By its path from the root: $0 may be relative to the folder it was started in.
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" scripts/coldcache.sh "$runs" "$labels"
fi

failed=0
for i in $(seq "$runs"); do
    cache=$(mktemp -d)
    log=$logs/round$i.log
    if XDG_CACHE_HOME=$cache MESA_SHADER_CACHE_DISABLE=true \
        ctest --test-dir build/test -L "$labels" -j "$(nproc)" --output-on-failure >"$log" 2>&1; then
        echo "round $i: $(grep -o '[0-9]* tests failed out of [0-9]*' "$log")"
        rm "$log"
    else
        failed=$((failed + 1))
        echo "round $i FAILED: $(grep -c 'Tracer caught' "$log" || true) leak-checker crashes;" \
             "log: $log"
    fi
    rm -rf "$cache"
done
echo "$failed of $runs rounds failed (labels '$labels', MESA_SHADER_CACHE_DISABLE=true)"
[ "$failed" -eq 0 ]
