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
jack_pid=

cleanup() {
  for pid in "${started_pids[@]}"; do
    kill -KILL "$pid" 2> /dev/null
  done
  # The server is asked to stop, so that it takes its entry out of JACK's
  # shared registry; one killed outright leaves the entry behind.
  if [ -n "$jack_pid" ]; then
    kill -TERM "$jack_pid" 2> /dev/null
    for _ in $(seq 1 30); do
      kill -0 "$jack_pid" 2> /dev/null || break
      sleep 0.1
    done
    kill -KILL "$jack_pid" 2> /dev/null
  fi
  wait 2> /dev/null
  rm -rf "$workdir"
}
trap cleanup EXIT

# Clients must never start a server of their own.
export JACK_NO_START_SERVER=1

# The name is the test's and its build folder's: tests of other build folders
# can run at the same time, and a server of this test that was killed outright
# left an entry that JACK reclaims only for the same name.
start_jack_server() {
  export JACK_DEFAULT_SERVER="zeph-$1-$(pwd | md5sum | cut -c1-8)"
  jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$workdir/jackd.log" 2>&1 &
  jack_pid=$!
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
