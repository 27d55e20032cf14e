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

source "$(dirname "$0")/ardour-session.sh"
require_ardour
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
use_private_ardour_home

# LV2_PATH replaces the usual folders, so no installed copy of the instrument
# (nor any other plug-in) takes part: only the bundle under test and the units
# vocabulary, which sits in a folder of its own because the system folder
# beside it holds plug-ins too.
mkdir -p "$workdir/vocabulary"
ln -s "$units" "$workdir/vocabulary/units.lv2"
export LV2_PATH="$(cd "$(dirname "$bundle")" && pwd):$workdir/vocabulary"

# The session is saved by one run and opened by the next, as after quitting
# Ardour and starting it again.
what="Ardour did not show the LV2 instrument's values and presets as expected"
run_ardour_lua create "$what" "$script" "$workdir/session" create || exit 1
run_ardour_lua reopen "$what" "$script" "$workdir/session" reopen || exit 1
echo "PASS"
