#!/usr/bin/env bash
# Runs one validator on a built bundle.
#   validate.sh [--lv2-bundle DIR] [--expect REGEX] VALIDATOR ARGS...
# Exits 77 (skipped) when the validator is not there; otherwise with the
# validator's status, or 1 when its output lacks the expected line.
set -uo pipefail

lv2_bundle=""
expect=""
while [ $# -gt 0 ]; do
  case "$1" in
    --lv2-bundle) lv2_bundle="$2"; shift 2 ;;
    --expect) expect="$2"; shift 2 ;;
    *) break ;;
  esac
done
validator="$1"; shift

if [ ! -x "$validator" ]; then
  echo "skipped: $validator not found"
  exit 77
fi

# Editor tests need a display.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" ${lv2_bundle:+--lv2-bundle "$lv2_bundle"} \
    ${expect:+--expect "$expect"} "$validator" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# JUCE's LV2 host looks in ~/.lv2 among system folders; a private home keeps
# the user's own plug-ins and settings out of the run.
export HOME="$work"
if [ -n "$lv2_bundle" ]; then
  mkdir -p "$HOME/.lv2"
  ln -s "$lv2_bundle" "$HOME/.lv2/"
fi

"$validator" "$@" > "$work/log" 2>&1
status=$?
tail -n 40 "$work/log"

if [ -n "$expect" ] && ! grep -Eq "$expect" "$work/log"; then
  echo "expected a line matching: $expect"
  exit 1
fi
exit "$status"
