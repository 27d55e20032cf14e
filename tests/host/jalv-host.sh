#!/usr/bin/env bash
# Runs the built LV2 bundle in jalv, Debian's reference LV2 host, on a private
# JACK server, and checks what the host is told and what it hears:
#  - a fresh instance tells jalv all thirteen values, and they are the defaults;
#  - the "Wobble" preset, loaded by jalv, changes them to the preset's;
#  - a chord played into it comes back finite and audible.
# jalv's console front end never shows values an instance sends, so its GTK
# front end runs with its generic controls, dumping what the plug-in sends.
#
#   jalv-host.sh LV2_FOLDER PROBE
set -u
lv2_folder=$1
probe=$2
uri="https://kolt.audio/plugins/zeph"

source "$(dirname "$0")/jack-server.sh"
require_tools jackd jack_lsp jalv.gtk3
start_jack_server jalv
export LV2_PATH="$lv2_folder"

# Parameter ID and value in real units, in the plug-in's order.
defaults="morph 0.6 lfoamt 0.2 lforate 0.7 detune 0.3 cutoff 10000 reso 0.15 envamt 0.3
          attack 0.01 decay 0.4 sustain 0.75 release 0.35 drive 0.15 volume -9"
wobble="morph 0.5 lfoamt 0.9 lforate 5 detune 0.3 cutoff 2500 reso 0.4 envamt 0.3
        attack 0.01 decay 0.4 sustain 0.75 release 0.35 drive 0.15 volume -9"

# The last value the plug-in sent for each parameter, "id value" per line.
values_sent() {
  awk '/^## /            { fromPlugin = ($0 ~ /Plugin => UI/) }
       fromPlugin && /patch:property/ { sub(/.*zeph:/, ""); sub(/>.*/, ""); id = $0 }
       fromPlugin && /patch:value/    { split($0, q, "\""); value[id] = q[2] }
       END { for (id in value) print id, value[id] }' "$1"
}

# compare_values DUMP "id value ..." LABEL
compare_values() {
  local sent failed=0
  sent=$(values_sent "$1")
  echo "$3: the plug-in sent $(echo "$sent" | grep -c .) values"
  echo "$sent" | sort | sed 's/^/    /'
  set -- $2
  while [ $# -gt 0 ]; do
    local got
    got=$(echo "$sent" | awk -v id="$1" '$1 == id { print $2 }')
    if [ -z "$got" ] || ! awk -v a="$got" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; m = (b < 0 ? -b : b); exit !(d <= 1e-4 * (m > 1 ? m : 1)) }'; then
      echo "    $1: expected $2, host was told '${got}'"
      failed=1
    fi
    shift 2
  done
  return $failed
}

# run_jalv NAME DUMP [jalv options]: starts jalv and waits for its ports.
run_jalv() {
  local name=$1 dump=$2
  shift 2
  stdbuf -oL jalv.gtk3 -g -d -x --jack-name="$name" "$@" "$uri" > "$dump" 2>&1 &
  jalv_pid=$!
  started_pids+=($jalv_pid)
  if ! wait_for_port "$name:audio_out_1" 10; then
    echo "jalv did not register its ports:"; cat "$dump"; exit 1
  fi
}

# wait_for_values DUMP COUNT: the first runs deliver the values within a
# fraction of a second; a few seconds allow for a slow machine.
wait_for_values() {
  for _ in $(seq 1 50); do
    [ "$(values_sent "$1" | grep -c .)" -ge "$2" ] && return 0
    sleep 0.1
  done
}

status=0

run_jalv zeph-fresh "$workdir/fresh.txt"
wait_for_values "$workdir/fresh.txt" 13
compare_values "$workdir/fresh.txt" "$defaults" "fresh instance" || status=1
"$probe" zeph-fresh:in zeph-fresh:audio_out_1 zeph-fresh:audio_out_2 --seconds 1.5 || status=1
stop_gracefully "$jalv_pid"

run_jalv zeph-wobble "$workdir/wobble.txt" --preset="$uri:preset4"
wait_for_values "$workdir/wobble.txt" 13
compare_values "$workdir/wobble.txt" "$wobble" "preset Wobble" || status=1
stop_gracefully "$jalv_pid"

exit $status
