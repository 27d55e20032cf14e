#!/usr/bin/env bash
# Runs the real-time harness under RealtimeSanitizer and fails on any report
# whose call stack is not one of the allowed ones.
#
# RealtimeSanitizer's own suppressions match a function anywhere in the stack,
# which would also hide whatever the voices do underneath the synthesiser's
# render call. So every report is printed (halt_on_error=0) with a token of its
# innermost frames, and those tokens are compared with the allowed list, where
# each line names the exact frames of one lock the framework takes, then
# "##" and the reason it is accepted. An unlock is judged by its lock (which
# is reported too): inlining leaves unlocks without the frames that tell whose
# lock it was.
set -uo pipefail
harness="$1"; allowed="$2"; shift 2

symbolizer=$(command -v llvm-symbolizer-22 || echo /usr/lib/llvm-22/bin/llvm-symbolizer)
log=$(mktemp)
trap 'rm -f "$log"' EXIT

RTSAN_OPTIONS="halt_on_error=0:dedup_token_length=3:suppress_equal_stacks=1:external_symbolizer_path=$symbolizer" \
  "$harness" "$@" > "$log" 2>&1
status=$?

reports=$(grep -c "ERROR: RealtimeSanitizer" "$log")
unexpected=0
while IFS= read -r token; do
  if ! grep -v '^#' "$allowed" | sed 's/ *##.*//' | grep -qxF -- "$token"; then
    unexpected=$((unexpected + 1))
    echo "not allowed: $token"
  fi
done < <(sed -n 's/^DEDUP_TOKEN: //p' "$log" | grep -v '^___interceptor_pthread_mutex_unlock--' | sort -u)

grep -v "^DEDUP_TOKEN" "$log" | tail -n 200
echo "RealtimeSanitizer: $reports distinct report(s), $unexpected not on the allowed list (harness exit $status)"
[ "$status" -eq 0 ] && [ "$unexpected" -eq 0 ] && [ "$(grep -c 'processed in a real-time context' "$log")" -eq 1 ]
