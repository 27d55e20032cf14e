# Sourced by the real-host tests: a private JACK server on the dummy backend
# (no sound card, no realtime rights needed), under a name of its own so that
# it never meets a user's server or another test's, stopped on exit.

# The tests need a display for jalv's window and the Standalone.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

require_tools() {
  for tool in "$@"; do
    if ! command -v "$tool" > /dev/null 2>&1; then
      echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"
      exit 77
    fi
  done
}

workdir=$(mktemp -d)
started_pids=()

cleanup() {
  for pid in "${started_pids[@]}"; do
    kill -KILL "$pid" 2> /dev/null
  done
  wait 2> /dev/null
  rm -rf "$workdir"
}
trap cleanup EXIT

# Clients must never start a server of their own.
export JACK_NO_START_SERVER=1

start_jack_server() {
  export JACK_DEFAULT_SERVER="zeph-test-$1-$$"
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$workdir/jackd.log" 2>&1 &
  started_pids+=($!)
  for _ in $(seq 1 50); do
    jack_lsp > /dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "the JACK server did not start:"
  cat "$workdir/jackd.log"
  exit 1
}

# wait_for_port PORT SECONDS
wait_for_port() {
  local tries=$(( $2 * 10 ))
  for _ in $(seq 1 "$tries"); do
    jack_lsp 2> /dev/null | grep -qxF "$1" && return 0
    sleep 0.1
  done
  return 1
}

# stop_gracefully PID: SIGINT, as a desktop asks an app to quit; returns its
# exit status, or 124 if it did not quit within five seconds.
stop_gracefully() {
  kill -INT "$1" 2> /dev/null
  for _ in $(seq 1 50); do
    kill -0 "$1" 2> /dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2> /dev/null; then
    kill -KILL "$1"
    wait "$1" 2> /dev/null
    return 124
  fi
  wait "$1"
}
