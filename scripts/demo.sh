#!/usr/bin/env bash
# Installs what is missing, builds the demo and runs it with the data folder as working directory.
# Without a display it runs the demo on a virtual one, saves a screenshot and ends it with ESC.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
    sed -n '2,3s/^# \{0,1\}//p' scripts/demo.sh
    exit 0
fi
scripts/deps.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCUBESPHERE_TESTS=OFF >/dev/null
cmake --build build/release

if [ -n "${DISPLAY:-}" ]; then
    cd build/release/data
    exec ../cubesphere
fi
echo "No display: running the demo on a virtual display to take a screenshot."
shot=$(python3 tools/headless.py --binary "$PWD/build/release/cubesphere" --data build/release/data \
    --out build/release/screenshot.png)
echo "Screenshot of the demo's window: $shot"
