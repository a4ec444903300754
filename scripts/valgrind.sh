#!/usr/bin/env bash
# Runs the real program under valgrind's memcheck on a virtual display:
#   scripts/valgrind.sh [SECONDS]
# A Release build without sanitizers (g++, with debug information) in build/valgrind, or in
# $BUILD_DIR; every kind of input, SECONDS more of frames (default 3), then ESC. Passes when
# valgrind finds no error and no definitely lost block outside tests/valgrind.supp, which covers
# the OpenGL driver, X and GLFW only. Takes two to three minutes: llvmpipe is slow under valgrind.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
    sed -n '2,7s/^# \{0,1\}//p' scripts/valgrind.sh
    exit 0
fi
seconds=${1:-3}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
    echo "valgrind.sh: SECONDS is a whole number (see --help)" >&2
    exit 2
fi
build=${BUILD_DIR:-build/valgrind}

scripts/deps.sh test
if ! command -v valgrind >/dev/null; then
    echo "valgrind.sh: valgrind is not installed (apt-get install valgrind)" >&2
    exit 1
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g >/dev/null
cmake --build "$build" --target cubesphere pictures cubesphere_swap_counter

exec python3 tests/soak/memcheck.py --binary "$build/cubesphere" --data "$build/data" \
    --counter "$build/tests/soak/libcubesphere_swap_counter.so" \
    --suppressions tests/valgrind.supp --artifacts "$build/memcheck" --seconds "$seconds"
