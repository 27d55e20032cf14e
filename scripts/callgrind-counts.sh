#!/usr/bin/env bash
# Instruction counts of fixed work, for before/after comparisons on a machine
# too busy for wall-clock figures. Needs valgrind and a Release build.
#
#   scripts/callgrind-counts.sh [BUILD_DIR]
set -euo pipefail

build=${1:-build}
bench=$build/bench/zeph-bench
frames=$((200 * 512))
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

count() { # workload, function to count
    valgrind --tool=callgrind --callgrind-out-file="$tmp/out" --toggle-collect="$2" \
        "$bench" --fixed-work "$1" > /dev/null 2> "$tmp/log"
    grep -m1 '^summary:\|^totals:' "$tmp/out" | awk '{print $2}'
}

for work in idle voice1 voice8; do
    ir=$(count "$work" '*fixedWorkRender*')
    printf '%-12s %12d instructions, %8.1f per frame\n' "$work" "$ir" "$(echo "$ir / $frames" | bc -l)"
done
ir=$(count instantiate '*fixedWorkInstantiate*')
printf '%-12s %12d instructions (the first instance, wave bank included)\n' instantiate "$ir"
