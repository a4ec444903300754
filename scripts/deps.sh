#!/usr/bin/env bash
# Installs the Debian packages that are missing for one purpose, and nothing else:
#   scripts/deps.sh run    build and run the demo (and take a headless screenshot)
#   scripts/deps.sh test   build and run every test (sanitizers, fuzzers, GL under Xvfb, the
#                          readers of the exported files: assimp, admesh and, from npm, the
#                          glTF validator and three.js; for the file replacement: libacl, strace,
#                          FAT and exFAT on FUSE)
#   scripts/deps.sh bench  build and run the benchmarks (S2 and HEALPix for the cell rows)
#   scripts/deps.sh font   regenerate the embedded font (FreeType, DejaVu Sans Mono)
#   scripts/deps.sh docs   regenerate the pictures of README.md and docs/ (ImageMagick, matplotlib)
#                          and the smooth-equal-area grid's fit (SciPy)
#   scripts/deps.sh web    build the web page with emscripten and test it in headless chromium
#                          (node and npm too, unless there already are node and npm commands)
# Safe to run again: when everything is there it only checks.
set -euo pipefail

# libpng-dev: the export library writes the pictures it embeds in glTF files as PNG.
build=(build-essential cmake ninja-build git pkg-config python3 python3-glad
       libglfw3-dev libgl-dev libgl1-mesa-dri libglx-mesa0 libpng-dev)
headless=(xvfb xauth xdotool)

case "${1:-}" in
    run) wanted=("${build[@]}" "${headless[@]}") ;;
    test) wanted=("${build[@]}" "${headless[@]}" clang libclang-rt-dev libgtest-dev libgmock-dev
                  libbenchmark-dev libstb-dev assimp-utils admesh valgrind libacl1-dev
                  strace fusefat exfat-fuse dosfstools exfatprogs) ;;
    bench) wanted=("${build[@]}" "${headless[@]}" libbenchmark-dev libstb-dev libs2-dev
                   libchealpix-dev) ;;
    font) wanted=("${build[@]}" libfreetype-dev fonts-dejavu-core libgtest-dev libgmock-dev) ;;
    docs) wanted=("${build[@]}" "${headless[@]}" imagemagick python3-matplotlib
                  python3-scipy) ;;
    web) wanted=(cmake ninja-build python3 emscripten chromium)
         # A machine may bring its own node and npm (newer than Debian's): those serve as well.
         if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
             wanted+=(nodejs npm)
         fi ;;
    -h|--help) sed -n '2,14s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "usage: scripts/deps.sh run|test|bench|font|docs|web" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$package")
done
# The export tests run npm packages: Debian's Node.js and npm, unless a Node.js with npm is there.
if [ "$1" = test ] && ! command -v npm >/dev/null; then
    missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq -o DPkg::Lock::Timeout=600
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 \
        "${missing[@]}"
fi

# The glTF validator and three.js for the export tests, exactly as tests/export/node's lockfile
# pins them (npm ci); again only when the lockfile has changed since the last install.
if [ "$1" = test ]; then
    node_dir=$(cd "$(dirname "$0")/.." && pwd)/tests/export/node
    stamp=$node_dir/node_modules/.installed-lockfile
    if ! cmp -s "$node_dir/package-lock.json" "$stamp"; then
        echo "Installing the npm packages of $node_dir"
        (cd "$node_dir" && npm ci --no-audit --no-fund --loglevel=error)
        cp "$node_dir/package-lock.json" "$stamp"
    fi
fi
