#!/usr/bin/env bash
# Installs what is missing, builds everything with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (fuzz targets included), builds the web page (scripts/web.sh) for
# the browser tests, and runs every test with ctest.
# The GL tests need an X display: without one, ctest runs under a virtual display (Xvfb), which
# must not reset when its last client leaves, since the tests connect and disconnect in parallel.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test
scripts/web.sh build
scripts/web.sh npm
CC=clang CXX=clang++ cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCUBESPHERE_SANITIZE=ON -DCUBESPHERE_FUZZ=ON -DCUBESPHERE_WEB_SITE="$PWD/build/web/site" \
    >/dev/null
cmake --build build/test

jobs=$(nproc)
ctest=(ctest --test-dir build/test --output-on-failure -j "$jobs" "$@")
if [ -n "${DISPLAY:-}" ]; then
    "${ctest[@]}"
else
    xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "${ctest[@]}"
fi
