#!/usr/bin/env bash
# Shows whether the sound changed: renders the scenes of bench/GoldenRender.cpp
# with the code of an earlier commit and with the working tree, and compares
# them sample by sample (bit-identical, or the largest difference in float
# steps).
#
#   scripts/golden-compare.sh [REV] [BUILD_DIR]     REV defaults to HEAD
#
# The reference is built from `git archive REV` with today's copy of the golden
# tool dropped in, in a folder of its own (ccache makes that quick), and its
# render is kept per commit under build-golden/, so nothing binary is ever
# committed and any reference can be recomputed.
set -euo pipefail

root=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
rev=${1:-HEAD}
build=${2:-$root/build}
sha=$(git -C "$root" rev-parse --verify "$rev^{commit}")
work=$root/build-golden
src=$work/src-$sha
ref=$work/ref-$sha
jobs=${JOBS:-$(nproc)}

if [ ! -d "$ref" ]; then
    rm -rf "$src"
    mkdir -p "$src"
    git -C "$root" archive "$sha" | tar -x -C "$src"
    cp "$root/bench/GoldenRender.cpp" "$root/bench/CMakeLists.txt" "$src/bench/"
    cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
    cmake --build "$src/build" --parallel "$jobs" --target zeph-golden
    "$src/build/bench/zeph-golden" write "$ref.tmp"
    mv "$ref.tmp" "$ref"
    rm -rf "$src"
fi

cmake --build "$build" --parallel "$jobs" --target zeph-golden
echo "Compared with $(git -C "$root" log -1 --format='%h %s' "$sha"):"
"$build/bench/zeph-golden" compare "$ref"
