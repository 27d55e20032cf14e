#!/usr/bin/env bash
# Runs every check CI makes beyond the README's test command and prints what
# passed. Every check runs even when an earlier one fails; the exit status is
# non-zero if any failed.
#
#   scripts/proof.sh [TARGET...]    only these (e.g. "asan tsan"); all by default
set -uo pipefail
cd "$(dirname "$0")/.."

all_checks=(
  "validate|pluginval (VST3 with the allocation test, LV2, 3 shuffled orders) and vst3-validator"
  "asan|the whole suite in Debug, JUCE assertions on, under ASan and UBSan"
  "fuzz|damaged saved states restored under ASan and UBSan"
  "fuzz-midi|damaged MIDI files loaded and length-checked under ASan and UBSan"
  "rtsan|the audio path under RealtimeSanitizer"
  "tsan|audio, automation and message threads under ThreadSanitizer"
)

checks=()
for check in "${all_checks[@]}"; do
  if [ $# -eq 0 ] || [[ " $* " == *" ${check%%|*} "* ]]; then
    checks+=("$check")
  fi
done
if [ ${#checks[@]} -eq 0 ]; then
  echo "proof.sh: no such check: $*" >&2
  exit 2
fi

summary=()
failed=0
for check in "${checks[@]}"; do
  target="${check%%|*}"
  what="${check#*|}"
  echo
  echo "=== make $target: $what"
  start=$(date +%s)
  if make --no-print-directory "$target"; then
    result="passed"
  else
    result="FAILED"
    failed=1
  fi
  summary+=("$(printf '%-8s %-7s %4ss  %s' "$target" "$result" "$(( $(date +%s) - start ))" "$what")")
done

echo
echo "=== Summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
