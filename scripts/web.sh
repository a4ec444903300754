#!/usr/bin/env bash
# The demo as a web page: the same program built for WebGL 2 with Debian's emscripten.
#   scripts/web.sh build   installs what is missing and builds the page into build/web/site
#                          (index.html, index.js, index.wasm, each with .br and .gz copies: a
#                          static folder that any web server can serve)
#   scripts/web.sh         builds it and serves it on http://127.0.0.1:PORT/ until Ctrl-C
#                          (PORT: $CUBESPHERE_WEB_PORT, default 8000)
#   scripts/web.sh test    builds it and runs the browser tests (tests/web/*.test.js) in
#                          headless chromium; scripts/test.sh runs them too, there compared with
#                          the desktop program's pictures
#   scripts/web.sh npm     installs the tests' node modules from their lockfile (npm ci)
#   scripts/web.sh screenshot [--canvas] [--phone|--size WxH] OUT.png [KEY...]
#                          builds it and saves a screenshot of the page (tests/web/screenshot.js)
#   scripts/web.sh lighthouse
#                          builds it and runs Lighthouse against it (tests/web/lighthouse.test.js),
#                          writing its report to docs/lighthouse.html
#   scripts/web.sh bench   builds it and measures it (tests/web/bench.js): the bytes, the first
#                          frame on a 10 Mbit/s and a 1.6 Mbit/s link, the frame rate at level 3,
#                          Lighthouse's scores
set -euo pipefail
cd "$(dirname "$0")/.."

build() {
    scripts/deps.sh web
    mkdir -p build
    # emcc runs on the node found first on PATH; one that is not Debian's needs Debian's
    # modules (acorn) from there.
    export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
    # make_pictures runs under node during the build; emcmake's default node flags are refused
    # by current node versions.
    emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release \
        "-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v node);--no-experimental-fetch" \
        > build/web-configure.log 2>&1 || { cat build/web-configure.log >&2; exit 1; }
    cmake --build build/web --target site
    echo "The page: $PWD/build/web/site/index.html"
}

node_modules() {
    # Only the modules of the lockfile; puppeteer-core drives Debian's chromium and downloads
    # no browser of its own.
    if [ ! -f tests/web/node_modules/.package-lock.json ] ||
       [ tests/web/package-lock.json -nt tests/web/node_modules/.package-lock.json ]; then
        (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
    fi
}

serve() {
    # Says "Serving" once the port is bound, or in one line why it cannot be.
    exec node web/server.js build/web/site "${CUBESPHERE_WEB_PORT:-8000}"
}

case "${1:-serve}" in
    build) build ;;
    serve) build && serve ;;
    test) build && node_modules && node --test tests/web/page.test.js tests/web/screens.test.js \
                                         tests/web/lighthouse.test.js ;;
    npm) scripts/deps.sh web && node_modules ;;
    screenshot) shift; build && node_modules && node tests/web/screenshot.js "$@" ;;
    lighthouse) build && node_modules &&
                CUBESPHERE_LIGHTHOUSE_REPORT=docs/lighthouse.html \
                node --test tests/web/lighthouse.test.js ;;
    bench) build && node_modules && node tests/web/bench.js ;;
    -h|--help) sed -n '2,18s/^# \{0,1\}//p' scripts/web.sh ;;
    *) echo "usage: scripts/web.sh [build|serve|test|npm|screenshot|lighthouse|bench]" >&2
       exit 2 ;;
esac
