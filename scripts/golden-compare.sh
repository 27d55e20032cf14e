#!/usr/bin/env bash
# Shows whether the sound changed: renders the scenes of bench/GoldenRender.cpp
# with the code of an earlier commit and with the working tree, and compares
# them sample by sample (bit-identical, or the largest difference in float
# steps).
#
#   scripts/golden-compare.sh [REV] [BUILD_DIR]     REV defaults to HEAD
#
# The reference is rendered by the golden tool built from REV's sources with
# today's bench/ dropped in (scripts/build-at-rev.sh), and kept per commit
# under build-golden/, so nothing binary is ever committed and any reference
# can be recomputed.
set -euo pipefail

root=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
rev=${1:-HEAD}
build=${2:-$root/build}
sha=$(git -C "$root" rev-parse --verify "$rev^{commit}")
ref=$root/build-golden/ref-$sha
jobs=${JOBS:-$(nproc)}

if [ ! -d "$ref" ]; then
    tool=$(mktemp)
    trap 'rm -f "$tool"' EXIT
    JOBS=$jobs bash "$root/scripts/build-at-rev.sh" "$sha" zeph-golden "$tool"
    "$tool" write "$ref.tmp"
    mv "$ref.tmp" "$ref"
fi

cmake --build "$build" --parallel "$jobs" --target zeph-golden
echo "Compared with $(git -C "$root" log -1 --format='%h %s' "$sha"):"
"$build/bench/zeph-golden" compare "$ref"
