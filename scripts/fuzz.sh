#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (default 600) on the build of scripts/test.sh, starting
# from the seed corpus in fuzz/corpus; new inputs go to build/test/fuzz/<target>.scratch.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
    sed -n '2,4s/^# \{0,1\}//p' "$0"
    exit 0
fi
seconds=${1:-600}
if ! [[ $seconds =~ ^[0-9]+$ ]]; then
    echo "fuzz.sh: SECONDS is a whole number (see --help)" >&2
    exit 2
fi

scripts/deps.sh test
CC=clang CXX=clang++ cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCUBESPHERE_SANITIZE=ON -DCUBESPHERE_FUZZ=ON >/dev/null
cmake --build build/test --target fuzz_bmp_read fuzz_bmp_rle8 fuzz_font_descriptor

for target in fuzz_bmp_read fuzz_bmp_rle8 fuzz_font_descriptor; do
    echo "== $target, $seconds s"
    mkdir -p "build/test/fuzz/$target.scratch"
    "build/test/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
        "build/test/fuzz/$target.scratch" "fuzz/corpus/$target"
done
