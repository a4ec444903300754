#!/usr/bin/env bash
# Installs what is missing, builds the benchmark program (Release) and runs it: one table.
# Arguments go to the program, e.g. scripts/bench.sh --benchmark_filter=Frame
# The GL benchmarks need an X display: without one, the program runs on a virtual one (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCUBESPHERE_BENCH=ON \
    -DCUBESPHERE_TESTS=OFF >/dev/null
if ! log=$(cmake --build build/bench --target cubesphere_bench 2>&1); then
    echo "$log" >&2
    exit 1
fi

bench=(build/bench/bench/cubesphere_bench "$@")
if [ -n "${DISPLAY:-}" ]; then
    exec "${bench[@]}"
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" "${bench[@]}"
