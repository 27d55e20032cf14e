#!/usr/bin/env bash
# Starts the Standalone app in a virtual display, lets it open its window and
# audio/MIDI setup, then asks it to quit as a desktop would (SIGINT) and
# requires a clean exit.
set -u
app="$1"

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

run() {
  "$app" > "$log" 2>&1 &
  pid=$!
  sleep 4
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the app exited early:"; cat "$log"; exit 1
  fi
  kill -INT "$pid"
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "the app did not quit"; kill -KILL "$pid"; exit 1
  fi
  wait "$pid"
  status=$?
  echo "exit status $status"
  exit "$status"
}

log=$(mktemp)
trap 'rm -f "$log"' EXIT
run
