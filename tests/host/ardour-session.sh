# Sourced by the Ardour tests: Ardour's Lua session (ardour7-lua, the dummy
# engine, no display) in a home of the test's own, each run bounded in time
# and judged by the script's own closing verdict.

limit=60

require_ardour() {
  if ! command -v ardour7-lua > /dev/null 2>&1; then
    echo "skipped: ardour7-lua is not installed (scripts/install-deps.sh test installs ardour)"
    exit 77
  fi
}

# Ardour keeps its settings, its plug-in cache and the user presets it saves
# under the home folder: a home of the test's own keeps a user's Ardour out
# of it, and it out of a user's Ardour.
use_private_ardour_home() {
  workdir=$(mktemp -d)
  trap 'rm -rf "$workdir"' EXIT
  export HOME="$workdir/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
  mkdir -p "$HOME"
}

# run_ardour_lua NAME WHAT SCRIPT ARGS...: one run of a Lua session, which
# must end in "all checks passed"; on a freeze the last "step: " it printed
# is named. WHAT says what failed, for the verdict line.
run_ardour_lua() {
  local name=$1 what=$2 log="$workdir/ardour-$1.log" start status step
  shift 2
  start=$(date +%s)
  timeout -k 5 "$limit" ardour7-lua "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  echo "Ardour's $name run took $(( $(date +%s) - start )) s"

  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    step=$(grep '^step: ' "$log" | tail -n 1 | sed 's/^step: //')
    echo "FAIL: Ardour froze: no answer within $limit s ($name run, step: ${step:-start-up})"
    return 1
  fi
  if [ "$status" -ne 0 ]; then
    echo "FAIL: Ardour's Lua session exited with status $status ($name run)"
    return 1
  fi
  # A Lua error does not change the session's exit status: the script's own
  # verdict is its closing line.
  if grep -q '^FAIL: ' "$log" || ! grep -qx "all checks passed" "$log"; then
    echo "FAIL: $what ($name run)"
    return 1
  fi
}
