#!/usr/bin/env bash
# Runs a command inside a private headless desktop: Xvfb, a session bus with an unlocked test
# keyring, openbox as the window manager and trayer as the notification area (none with
# MQ_DESKTOP_NO_TRAY=1, a desktop such as GNOME without a tray extension). Folders that the
# program writes (data, runtime, config, keyrings, temporary files) are temporary. Everything
# started here is ended here.
#   scripts/desktop-session.sh <command> [args...]
set -euo pipefail

if [ -z "${MQ_INSIDE_DESKTOP:-}" ]; then
  source "$(dirname "$0")/time-scale.sh"
  export MQ_INSIDE_DESKTOP=1
  export NO_AT_BRIDGE=1 MESA_SHADER_CACHE_DISABLE=true
  # The server picks a free display itself and names it once it accepts clients; servers start
  # one at a time, under a lock waited for a bounded time, so that two never try one number
  # together. It does not reset when its last client leaves: a client arriving during a reset
  # was refused ("Failed to open the display").
  # Only clients holding this session's cookie get in; the server takes the cookie whatever the
  # display is named in its file, and the clients' file names the display once it is known.
  # Its files (cookies, the display's name, its output) are in a folder only this user reads.
  lock=/tmp/mq-desktop-session.lock
  lock_wait=$(awk -v s="$MQ_TEST_TIME_SCALE" 'BEGIN { printf "%d", 60 * s }')
  server=$(mktemp -d /tmp/mq-display.XXXXXX)
  xvfb=
  end_server() {
    if [ -n "$xvfb" ]; then
      kill "$xvfb" 2>/dev/null || true
      wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$server"
  }
  trap end_server EXIT
  display="$server/display"
  export XAUTHORITY="$server/clients"
  cookie=$(mcookie)
  xauth -q -f "$server/cookie" add :0 . "$cookie" 2>/dev/null
  exec 9>"$lock"
  if ! flock -w "$lock_wait" 9; then
    echo "desktop-session: another session's X server took over ${lock_wait} s to start" >&2
    exit 1
  fi
  Xvfb -displayfd 3 -auth "$server/cookie" -noreset -screen 0 1920x1080x24 -nolisten tcp 3>"$display" 9>&- >"$server/log" 2>&1 &
  xvfb=$!
  tries=$(awk -v s="$MQ_TEST_TIME_SCALE" 'BEGIN { printf "%d", 300 * s }')
  for _ in $(seq "$tries"); do
    if [ -s "$display" ]; then break; fi
    if ! kill -0 "$xvfb" 2>/dev/null; then
      echo "desktop-session: Xvfb ended before it was ready; its output:" >&2
      cat "$server/log" >&2
      exit 1
    fi
    sleep 0.1
  done
  if [ ! -s "$display" ]; then
    echo "desktop-session: timed out waiting for Xvfb; its output:" >&2
    cat "$server/log" >&2
    exit 1
  fi
  flock -u 9
  exec 9>&-
  export DISPLAY=":$(head -n 1 "$display")"
  xauth -q add "$DISPLAY" . "$cookie" 2>/dev/null
  status=0
  dbus-run-session -- "$0" "$@" || status=$?
  exit "$status"
fi

session=$(mktemp -d /tmp/mq-desktop.XXXXXX)
# Temporary files go with the session too: a web view's helper processes can still write into a
# test's data folder after the test has removed it.
export HOME="$session/home" XDG_DATA_HOME="$session/data" XDG_CONFIG_HOME="$session/config" \
  XDG_CACHE_HOME="$session/cache" XDG_RUNTIME_DIR="$session/runtime" TMPDIR="$session/tmp"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$session"
}
trap cleanup EXIT

# Starts a helper of the session named $1 (its output goes to $session/$1.log), then waits up to
# $2 tenths of a second (times MQ_TEST_TIME_SCALE) for the probe after "--" to succeed. A helper
# that ends, or a wait that runs out, fails with the helper's output.
start_helper() {
  local name=$1 tenths=$2 tries helper
  shift 2
  local command=()
  while [ "$1" != "--" ]; do command+=("$1"); shift; done
  shift
  "${command[@]}" >"$session/$name.log" 2>&1 &
  helper=$!
  pids+=("$helper")
  tries=$(awk -v t="$tenths" -v s="${MQ_TEST_TIME_SCALE:-1}" 'BEGIN { printf "%d", t * s }')
  for _ in $(seq "$tries"); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    if ! kill -0 "$helper" 2>/dev/null; then
      echo "desktop-session: $name ended before it was ready; its output:" >&2
      cat "$session/$name.log" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "desktop-session: timed out waiting for $name: $*; its output:" >&2
  cat "$session/$name.log" >&2
  return 1
}

# The keyring daemon stays up for the whole session; it is unlocked with a throwaway password.
eval "$(echo -n mq-test-keyring | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
# Other sessions may run their own daemon at the same time: end only the one whose runtime
# folder is ours.
for pid in $(pgrep -u "$(id -u)" gnome-keyring-d || true); do
  if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR"; then
    pids+=("$pid")
  fi
done

start_helper openbox 300 openbox --sm-disable -- sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
[ "${MQ_DESKTOP_NO_TRAY:-}" = 1 ] || start_helper trayer 300 trayer --edge top --align right --widthtype request --height 28 --transparent false \
  --SetDockType true -- sh -c 'xwininfo -root -tree | grep -q "\"panel\""'

set +e
"$@"
status=$?
set -e
exit $status
