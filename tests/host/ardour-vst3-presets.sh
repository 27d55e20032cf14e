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

source "$(dirname "$0")/ardour-session.sh"
require_ardour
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
# ~/.vst3 is on Ardour's VST3 path.
use_private_ardour_home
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

run_ardour_lua presets "Ardour did not round-trip the presets" "$script" "$workdir/session" || exit 1
echo "PASS"
