#!/usr/bin/env bash
# With a JACK server running, the Standalone app starts on JACK: its two
# output ports appear under the client name "KOLT ZEPH" within a few seconds,
# connected to the server's playback ports; a JACK MIDI input appears beside
# them, through which a JACK client plays a chord that comes back audible;
# and the app quits cleanly.
# Runs with a HOME of its own holding what an earlier run without a server
# saved: ALSA with no device (JUCE on its own would stay there, silent).
#
#   standalone-jack.sh APP PROBE
set -u
app=$1
probe=$2
midi_port="KOLT ZEPH MIDI:midi_in"

source "$(dirname "$0")/jack-server.sh"
require_tools jackd jack_lsp
start_jack_server standalone
export HOME="$workdir/home"
mkdir -p "$HOME/.config"
cat > "$HOME/.config/KOLT ZEPH.settings" << 'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="" audioInputDeviceName=""/>
  </VALUE>
</PROPERTIES>
SETTINGS

"$app" > "$workdir/app.log" 2>&1 &
app_pid=$!
started_pids+=($app_pid)

status=0
for port in "KOLT ZEPH:out_1" "KOLT ZEPH:out_2"; do
  # The second port comes with the first.
  if ! wait_for_port "$port" $([ "$port" = "KOLT ZEPH:out_1" ] && echo 8 || echo 1); then
    echo "no JACK port '$port'; the server has:"; jack_lsp; cat "$workdir/app.log"
    status=1
  fi
done

if [ $status -eq 0 ]; then
  jack_lsp -c "KOLT ZEPH:out_1" | sed 's/^/    /'
  if ! jack_lsp -c "KOLT ZEPH:out_1" | grep -q "system:playback_1"; then
    echo "the output is not connected to the server's playback"
    status=1
  fi
fi

if [ $status -eq 0 ]; then
  if ! wait_for_port "$midi_port" 4; then
    echo "no JACK MIDI input '$midi_port'; the server has:"; jack_lsp; cat "$workdir/app.log"
    status=1
  elif ! "$probe" "$midi_port" "KOLT ZEPH:out_1" "KOLT ZEPH:out_2" --seconds 1.5; then
    echo "a chord sent to '$midi_port' did not come back audible"
    status=1
  fi
fi

stop_gracefully "$app_pid"
quit_status=$?
echo "the app quit with status $quit_status"
[ $quit_status -eq 0 ] || status=1
exit $status
