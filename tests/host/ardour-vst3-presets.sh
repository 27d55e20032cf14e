#!/usr/bin/env bash
# Ardour, headless (its Lua session on the dummy engine), loads the VST3
# bundle on a MIDI track, saves a user preset, loads it back and chooses the
# factory program "Wobble"; ardour-vst3-presets.lua beside this script does the
# work and the checks. Ardour 7.3 freezes for good when a VST3 asks it for a
# restart from inside a preset load, so the run is bounded: a run that does
# not finish is a frozen Ardour, and fails.
#
#   ardour-vst3-presets.sh VST3_BUNDLE
#
# Skipped (exit 77) only when Ardour's Lua session (Debian's ardour package)
# is not installed.
set -u
bundle=${1:?usage: ardour-vst3-presets.sh VST3_BUNDLE}
# A passing run takes a few seconds; the rest is room for a busy machine.
limit=60

if ! command -v ardour7-lua > /dev/null 2>&1; then
  echo "skipped: ardour7-lua is not installed (scripts/install-deps.sh test installs ardour)"
  exit 77
fi
# The scanner comes with the same package, beside the Lua session.
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$scanner" ]; then
  echo "FAIL: Ardour's VST3 scanner is not at $scanner"
  exit 1
fi
if [ ! -f "$bundle/Contents/x86_64-linux/$(basename "$bundle" .vst3).so" ]; then
  echo "FAIL: no VST3 bundle at '$bundle'"
  exit 1
fi

script="$(cd "$(dirname "$0")" && pwd)/ardour-vst3-presets.lua"
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT

# Ardour keeps its settings, its plug-in cache and the user presets it saves
# under the home folder: a home of the test's own keeps a user's Ardour out
# of it, and it out of a user's Ardour. ~/.vst3 is on Ardour's VST3 path.
export HOME="$workdir/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME/.vst3"
cp -r "$bundle" "$HOME/.vst3/"
installed="$HOME/.vst3/$(basename "$bundle")"
# Ardour takes a cache entry as current only when it is newer than the module,
# counted in whole seconds; a copy made in the second of the scan would have
# it scanned again and then skipped.
find "$installed" -exec touch -d '1 minute ago' {} +

# The Lua session reads only Ardour's plug-in cache and never scans a new
# bundle itself; Ardour's own scanner writes the cache entry it reads.
if ! LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 30 "$scanner" "$installed" > "$workdir/scan.log" 2>&1; then
  echo "FAIL: Ardour's VST3 scanner did not index the bundle:"
  cat "$workdir/scan.log"
  exit 1
fi

log="$workdir/ardour.log"
start=$(date +%s)
timeout -k 5 "$limit" ardour7-lua "$script" "$workdir/session" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
echo "Ardour's run took $(( $(date +%s) - start )) s"

if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  step=$(grep '^step: ' "$log" | tail -n 1 | sed 's/^step: //')
  case "$step" in
    load*preset*) echo "FAIL: Ardour froze loading the preset: no answer within $limit s (step: $step)" ;;
    *) echo "FAIL: Ardour froze: no answer within $limit s (step: ${step:-start-up})" ;;
  esac
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "FAIL: Ardour's Lua session exited with status $status"
  exit 1
fi
# A Lua error does not change the session's exit status: the script's own
# verdict is its closing line.
if grep -q '^FAIL: ' "$log" || ! grep -qx "all checks passed" "$log"; then
  echo "FAIL: Ardour did not round-trip the presets"
  exit 1
fi
echo "PASS"
