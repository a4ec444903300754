#!/usr/bin/env bash
# Runs the soak test of the real program for as long as asked:
#   scripts/soak.sh [SECONDS] [SEED]
# SECONDS of seeded random input (default 600; whole SPACE cycles, then ESC), from SEED (default:
# a new one each run). The seed and the cycle count are printed with the figures, so that a
# failed run can be replayed. Builds what it runs with the configuration of scripts/test.sh
# (clang, AddressSanitizer, UndefinedBehaviorSanitizer) in build/test, or in $BUILD_DIR.
# scripts/test.sh runs the same test for about 35 s.
#   scripts/soak.sh --release [FRAMES] [EVENTS] [SEED]
# The Release build (build/release-soak, or $BUILD_DIR) until it has drawn FRAMES frames (default
# 100000) and had EVENTS input events (default 10000), whole SPACE cycles; its resident memory
# after the last cycle may be at most 1 % above that half-way (tests/soak/soak.py says why).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
    sed -n '2,12s/^# \{0,1\}//p' scripts/soak.sh
    exit 0
fi
if [ "${1:-}" = --release ]; then
    frames=${2:-100000}
    events=${3:-10000}
    seed=${4:-$(( $(date +%s) % 1000000 ))}
    if ! [[ $frames =~ ^[0-9]+$ && $events =~ ^[0-9]+$ && $seed =~ ^[0-9]+$ ]]; then
        echo "soak.sh: FRAMES, EVENTS and SEED are whole numbers (see --help)" >&2
        exit 2
    fi
    build=${BUILD_DIR:-build/release-soak}
    scripts/deps.sh test
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" --target cubesphere pictures cubesphere_swap_counter
    exec python3 tests/soak/soak.py --binary "$build/cubesphere" --data "$build/data" \
        --counter "$build/tests/soak/libcubesphere_swap_counter.so" \
        --artifacts "$build/soak-artifacts" --seed "$seed" --frames "$frames" --events "$events" \
        --max-growth-percent 1
fi
seconds=${1:-600}
seed=${2:-$(( $(date +%s) % 1000000 ))}
if ! [[ $seconds =~ ^[0-9]+$ && $seed =~ ^[0-9]+$ ]]; then
    echo "soak.sh: SECONDS and SEED are whole numbers (see --help)" >&2
    exit 2
fi
build=${BUILD_DIR:-build/test}

scripts/deps.sh test
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCUBESPHERE_SANITIZE=ON -DCUBESPHERE_FUZZ=ON >/dev/null
cmake --build "$build" --target cubesphere pictures cubesphere_swap_counter

# ctest gives the run the environment of the short one (sanitizer options, the driver preload).
CUBESPHERE_SOAK_SECONDS=$seconds CUBESPHERE_SOAK_SEED=$seed \
    ctest --test-dir "$build" -R '^soak$' --output-on-failure -V
