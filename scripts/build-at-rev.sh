#!/usr/bin/env bash
# Builds one of the bench/ tools from the sources of an earlier commit, with
# today's bench/ folder dropped in (so that the same tool measures old and new
# code), and puts the executable at OUT. Used by golden-compare.sh and
# bench-compare.sh; the sources are unpacked from `git archive` into
# build-golden/ and removed again (ccache makes the build quick).
#
#   scripts/build-at-rev.sh REV TARGET OUT [CMAKE_ARG...]
set -euo pipefail

root=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
rev=$1 target=$2 out=$3
shift 3
sha=$(git -C "$root" rev-parse --verify "$rev^{commit}")
src=$root/build-golden/src-$target-$sha
trap 'rm -rf "$src"' EXIT

rm -rf "$src"
mkdir -p "$src"
git -C "$root" archive "$sha" | tar -x -C "$src"
cp "$root"/bench/* "$src/bench/"
cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" > /dev/null
cmake --build "$src/build" --parallel "${JOBS:-$(nproc)}" --target "$target"
mkdir -p "$(dirname "$out")"
cp "$src/build/bench/$target" "$out.tmp"
mv "$out.tmp" "$out"
