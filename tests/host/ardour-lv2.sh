#!/usr/bin/env bash
# Ardour, headless (its Lua session on the dummy engine), loads the LV2 bundle
# on a MIDI track and must show the instrument's thirteen values, their
# ranges and units, the seven factory presets as factory presets, the values
# "Wobble" sets, and a value changed from Ardour again after the session is
# saved and reopened by a second run; ardour-lv2.lua beside this script does
# the work and the checks. Each run is bounded: a run that does not finish is
# a frozen Ardour, and fails.
#
#   ardour-lv2.sh LV2_BUNDLE
#
# Skipped (exit 77) only when Ardour's Lua session (Debian's ardour package)
# is not installed.
set -u
bundle=${1:?usage: ardour-lv2.sh LV2_BUNDLE}
# A passing run takes a few seconds; the rest is room for a busy machine.
limit=60

if ! command -v ardour7-lua > /dev/null 2>&1; then
  echo "skipped: ardour7-lua is not installed (scripts/install-deps.sh test installs ardour)"
  exit 77
fi
if [ ! -f "$bundle/manifest.ttl" ]; then
  echo "FAIL: no LV2 bundle at '$bundle'"
  exit 1
fi
# Ardour learns how to print a unit (the "Hz" after a frequency) from the LV2
# units vocabulary, a bundle of its own that the LV2 headers package installs.
units=
for dir in /usr/lib/lv2 /usr/local/lib/lv2 /usr/lib/x86_64-linux-gnu/lv2; do
  if [ -f "$dir/units.lv2/manifest.ttl" ]; then
    units="$dir/units.lv2"
    break
  fi
done
if [ -z "$units" ]; then
  echo "FAIL: the LV2 units vocabulary (units.lv2, Debian's lv2-dev) is not installed"
  exit 1
fi

script="$(cd "$(dirname "$0")" && pwd)/ardour-lv2.lua"
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT

# Ardour keeps its settings, its plug-in cache and the user presets it saves
# under the home folder: a home of the test's own keeps a user's Ardour out
# of it, and it out of a user's Ardour.
export HOME="$workdir/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME"

# LV2_PATH replaces the usual folders, so no installed copy of the instrument
# (nor any other plug-in) takes part: only the bundle under test and the units
# vocabulary, which sits in a folder of its own because the system folder
# beside it holds plug-ins too.
mkdir -p "$workdir/vocabulary"
ln -s "$units" "$workdir/vocabulary/units.lv2"
export LV2_PATH="$(cd "$(dirname "$bundle")" && pwd):$workdir/vocabulary"

# run_ardour MODE: one run of the Lua session, which must end in its verdict.
run_ardour() {
  local log="$workdir/ardour-$1.log" start status step
  start=$(date +%s)
  timeout -k 5 "$limit" ardour7-lua "$script" "$workdir/session" "$1" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  echo "Ardour's $1 run took $(( $(date +%s) - start )) s"

  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    step=$(grep '^step: ' "$log" | tail -n 1 | sed 's/^step: //')
    echo "FAIL: Ardour froze: no answer within $limit s ($1 run, step: ${step:-start-up})"
    return 1
  fi
  if [ "$status" -ne 0 ]; then
    echo "FAIL: Ardour's Lua session exited with status $status ($1 run)"
    return 1
  fi
  # A Lua error does not change the session's exit status: the script's own
  # verdict is its closing line.
  if grep -q '^FAIL: ' "$log" || ! grep -qx "all checks passed" "$log"; then
    echo "FAIL: Ardour did not show the LV2 instrument's values and presets as expected ($1 run)"
    return 1
  fi
}

# The session is saved by one run and opened by the next, as after quitting
# Ardour and starting it again.
run_ardour create || exit 1
run_ardour reopen || exit 1
echo "PASS"
