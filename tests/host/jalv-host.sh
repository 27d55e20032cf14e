#!/usr/bin/env bash
# Runs the built LV2 bundle in jalv, Debian's reference LV2 host, on a private
# JACK server, and checks what the host shows and what it hears:
#  - jalv's console lists the thirteen controls at their defaults;
#  - "cutoff = 800" typed there darkens the sound a chord makes;
#  - the "Wobble" preset chosen there sets its five ports and no others;
#  - jalv's GTK front end embeds the editor (720 x 400) in its window.
#
#   jalv-host.sh LV2_FOLDER PROBE
set -u
lv2_folder=$1
probe=$2
uri="https://kolt.audio/plugins/zeph"

source "$(dirname "$0")/jack-server.sh"
require_tools jackd jack_lsp jalv jalv.gtk3 xwininfo
start_jack_server jalv
export LV2_PATH="$lv2_folder"

# Port symbol and value in real units, in the plug-in's order.
defaults="morph 0.6 lfoamt 0.2 lforate 0.7 detune 0.3 cutoff 10000 reso 0.15 envamt 0.3
          attack 0.01 decay 0.4 sustain 0.75 release 0.35 drive 0.15 volume -9"
wobble="morph 0.5 lfoamt 0.9 lforate 5 detune 0.3 cutoff 2500 reso 0.4 envamt 0.3
        attack 0.01 decay 0.4 sustain 0.75 release 0.35 drive 0.15 volume -9"

status=0
console_in="$workdir/console-in"
console_out="$workdir/console-out.txt"
mkfifo "$console_in"

# jalv's console reads commands from the FIFO, held open for the whole run.
stdbuf -oL jalv -x -n zeph-console "$uri" < "$console_in" > "$console_out" 2>&1 &
started_pids+=($!)
exec 3> "$console_in"
if ! wait_for_port "zeph-console:out_left" 10; then
  echo "jalv did not register its ports:"; cat "$console_out"; exit 1
fi

# command TEXT: types a command and waits for jalv's next prompt.
command() {
  local prompts
  prompts=$(grep -o '> ' "$console_out" | wc -l)
  echo "$1" >&3
  for _ in $(seq 1 50); do
    [ "$(grep -o '> ' "$console_out" | wc -l)" -gt "$prompts" ] && return 0
    sleep 0.1
  done
  echo "jalv did not answer '$1'"
  return 1
}

# compare_controls "symbol value ..." LABEL: the last values jalv printed.
compare_controls() {
  local failed=0 shown
  shown=$(awk '{ sub(/^(> )+/, "") } $2 == "=" { value[$1] = $3 } END { for (s in value) print s, value[s] }' "$console_out")
  echo "$2: jalv shows"
  echo "$shown" | sed 's/^/    /'
  set -- $1
  while [ $# -gt 0 ]; do
    local got
    got=$(echo "$shown" | awk -v s="$1" '$1 == s { print $2 }')
    if [ -z "$got" ] || ! awk -v a="$got" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; m = (b < 0 ? -b : b); exit !(d <= 1e-4 * (m > 1 ? m : 1)) }'; then
      echo "    $1: expected $2, jalv shows '${got}'"
      failed=1
    fi
    shift 2
  done
  return $failed
}

# brightness: plays the chord and prints how bright it came back.
brightness() {
  local report
  report=$("$probe" zeph-console:midi_in zeph-console:out_left zeph-console:out_right --seconds 1.0) || { echo "$report" >&2; return 1; }
  echo "$report" >&2
  echo "$report" | sed -n 's/.*brightness \([0-9.]*\).*/\1/p'
}

command controls || status=1
compare_controls "$defaults" "fresh instance" || status=1

open_bright=$(brightness) || status=1
command "cutoff = 800" || status=1
command controls || status=1
compare_controls "cutoff 800" "after 'cutoff = 800'" || status=1
dark=$(brightness) || status=1
echo "brightness at 10 kHz: ${open_bright:-none}, at 800 Hz: ${dark:-none}"
if ! awk -v a="${open_bright:-0}" -v b="${dark:-1}" 'BEGIN { exit !(a > 0 && b < 0.75 * a) }'; then
  echo "the cutoff typed into jalv did not darken the sound"
  status=1
fi

# Only what the program names changes: cutoff goes back from 800 to the
# preset's 2500, and everything it does not name keeps its value.
command "cutoff = 10000" || status=1
command presets || status=1
command "preset $uri:preset4" || status=1
command controls || status=1
compare_controls "$wobble" "preset Wobble" || status=1

exec 3>&-

# The GTK front end with the plug-in's own UI: the editor's window sits inside
# jalv's, at the editor's size.
jalv.gtk3 -x -n zeph-gtk "$uri" > "$workdir/gtk.txt" 2>&1 &
gtk_pid=$!
started_pids+=($gtk_pid)
embedded=""
for _ in $(seq 1 50); do
  embedded=$(xwininfo -root -tree 2> /dev/null | awk '/"KOLT ZEPH"/ { inside = 1 } inside && /720x400/ && !/"KOLT ZEPH"/ { print; exit }')
  [ -n "$embedded" ] && break
  sleep 0.1
done
xwininfo -root -tree | grep -A4 '"KOLT ZEPH"' | sed 's/^/    /'
if [ -z "$embedded" ] || ! kill -0 "$gtk_pid" 2> /dev/null; then
  echo "jalv.gtk3 did not show the editor inside its window:"
  cat "$workdir/gtk.txt"
  status=1
fi
stop_gracefully "$gtk_pid"

exit $status
