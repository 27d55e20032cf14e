#!/usr/bin/env bash
# Times one benchmark of bench/ProcessorBench.cpp as built from earlier commits
# and from the working tree, in interleaved rounds (every build once per round,
# in rotated order), and prints medians with the lowest and highest round and,
# per round, how many times as fast the working tree is.
#
#   scripts/bench-compare.sh [-r ROUNDS] [-f FILTER] REV... [BUILD_DIR]
#
# FILTER defaults to the eight-voice block. Each REV is built by
# scripts/build-at-rev.sh with today's benchmarks dropped in, whole-processor
# benchmarks only (older parts may lack today's interfaces); the binary is kept
# per commit under build-golden/. The working tree's build is BUILD_DIR (default build/).
set -euo pipefail

root=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
rounds=6
filter='processorBlock/8$'
while getopts "r:f:" option; do
    case $option in
        r) rounds=$OPTARG ;;
        f) filter=$OPTARG ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))

build=$root/build
revs=()
for arg in "$@"; do
    if [ -d "$arg" ]; then build=$(cd "$arg" && pwd); else revs+=("$arg"); fi
done
[ ${#revs[@]} -gt 0 ] || { echo "usage: $0 [-r ROUNDS] [-f FILTER] REV... [BUILD_DIR]" >&2; exit 2; }

work=$root/build-golden
jobs=${JOBS:-$(nproc)}
names=()
binaries=()

for rev in "${revs[@]}"; do
    sha=$(git -C "$root" rev-parse --verify "$rev^{commit}")
    binary=$work/bench-$sha
    if [ ! -x "$binary" ]; then
        JOBS=$jobs bash "$root/scripts/build-at-rev.sh" "$sha" zeph-bench "$binary" -DZEPH_BENCH_PROCESSOR_ONLY=ON
    fi
    names+=("$(git -C "$root" log -1 --format='%h %s' "$sha" | cut -c1-60)")
    binaries+=("$binary")
done

cmake --build "$build" --parallel "$jobs" --target zeph-bench
names+=("working tree")
binaries+=("$build/bench/zeph-bench")

results=$(mktemp)
json=$(mktemp)
trap 'rm -f "$results" "$json"' EXIT
count=${#binaries[@]}

for ((round = 0; round < rounds; ++round)); do
    printf 'round %d of %d\r' $((round + 1)) "$rounds" >&2
    for ((k = 0; k < count; ++k)); do
        index=$(((k + round) % count))
        # The median of five repetitions, in nanoseconds per iteration.
        "${binaries[$index]}" --benchmark_filter="$filter" --benchmark_repetitions=5 \
            --benchmark_report_aggregates_only=true --benchmark_out="$json" --benchmark_out_format=json > /dev/null 2>&1
        time=$(python3 -c 'import json, sys
runs = [r for r in json.load(open(sys.argv[1]))["benchmarks"] if r.get("aggregate_name") == "median"]
units = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
print(runs[0]["real_time"] * units[runs[0]["time_unit"]])' "$json")
        echo "$round $index $time" >> "$results"
    done
done
echo >&2

python3 - "$results" "$filter" "${names[@]}" << 'EOF'
import statistics, sys
path, filter_, names = sys.argv[1], sys.argv[2], sys.argv[3:]
times = {}
for line in open(path):
    round_, index, time = line.split()
    times.setdefault(int(index), {})[int(round_)] = float(time)
last = len(names) - 1
rounds = sorted(times[last])
print(f"{filter_}: median (lowest-highest) of {len(rounds)} interleaved rounds")
for index, name in enumerate(names):
    t = [times[index][r] for r in rounds]
    print(f"  {name:62} {statistics.median(t) / 1e3:9.2f} us ({min(t) / 1e3:.2f}-{max(t) / 1e3:.2f})")
print("The working tree against each, per round (above 1 = faster):")
for index, name in enumerate(names[:-1]):
    ratios = [times[index][r] / times[last][r] for r in rounds]
    print(f"  {name:62} {statistics.median(ratios):.2f}x ({min(ratios):.2f}-{max(ratios):.2f})")
EOF
