# shellcheck shell=bash disable=SC2034
# Shared parts of the scripts that drive the real launcher on a virtual X server (run under xvfb_run.sh).
# Source it after `set -euo pipefail`, then call xvfb_begin. It keeps its state in plain variables:
#   work             a temporary folder, removed at exit
#   server, port     the web server started by serve_folder or serve_test_folder
#   app, status      the launcher started by start_app, and its exit status once app_ended saw it end
#   X, Y, WIDTH, HEIGHT   the launcher window's geometry, set by locate
# A script may define on_fail (diagnostics shown before a failure exits) and on_cleanup (more to end or
# remove at exit).

support_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The exit and full-check buttons' middles, in window coordinates.
exit_button=(519 549)
full_check_button=(519 519)

xvfb_begin() {
  work=$(mktemp -d)
  server="" port="" app="" status=""
  trap xvfb_cleanup EXIT
  # the browser engine refuses to run as root with its sandbox on; every server is local
  export QTWEBENGINE_DISABLE_SANDBOX=1 no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
  # the browser's profile and caches, the launcher's log and lock go to the temporary folder, not to
  # the real home
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
    XDG_STATE_HOME=$work/home/.local/state XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/run
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

xvfb_cleanup() {
  if declare -F on_cleanup >/dev/null; then on_cleanup || true; fi
  if [ -n "$app" ]; then
    # a launcher that ignores the polite request is not allowed to outlive the test
    kill "$app" 2>/dev/null || true
    wait_for 2 not_running "$app" || kill -9 "$app" 2>/dev/null || true
  fi
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}

fail() {
  echo "FAIL: $*" >&2
  if declare -F on_fail >/dev/null; then on_fail || true; fi
  exit 1
}

wait_for() { # <seconds> <command...>: true once the command succeeds, false when the time is up
  local tries=$(($1 * 10))
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

not_running() { ! kill -0 "$1" 2>/dev/null; }
now_ms() { date +%s%3N; }

# serve_folder <folder>: a plain static web server on 127.0.0.1 (pages get their content types)
serve_folder() {
  /usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$1" >"$work/server.log" 2>&1 &
  server=$!
  wait_for 10 server_announced || fail "the web server did not start"
}
server_announced() {
  port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$work/server.log" | head -n1)
  [ -n "$port" ]
}

# serve_test_folder <folder> [request log]: the test server with its fault paths (/drip/<rate>/ ...,
# listed at the top of http_server.py)
serve_test_folder() {
  local arguments=("$1")
  [ -n "${2:-}" ] && arguments+=(--log "$2")
  /usr/bin/python3 "$support_dir/http_server.py" "${arguments[@]}" >"$work/port" 2>"$work/server.log" &
  server=$!
  wait_for 10 test_server_announced || fail "the update server did not start"
}
test_server_announced() {
  port=$(head -n1 "$work/port" 2>/dev/null)
  [ -n "$port" ]
}

# start_app <program> <log> [folder to start in]: starts the launcher in the background as $app
start_app() {
  if [ -n "${3:-}" ]; then
    (cd "$3" && exec "$1" >"$2" 2>&1) &
  else
    "$1" >"$2" 2>&1 &
  fi
  app=$!
  status=""
}

# app_ended <seconds>: waits for $app to end; sets status to its exit status and forgets the pid
app_ended() {
  local deadline=$(($(now_ms) + $1 * 1000))
  while kill -0 "$app" 2>/dev/null; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.01
  done
  wait "$app" && status=0 || status=$?
  app=""
}

window_id() { { xdotool search --onlyvisible --name '^Orvane$' 2>/dev/null || true; } | tail -n1; }
has_window() { [ -n "$(window_id)" ]; }

# waits until the window is there for good: the launcher's window is made anew once when its news
# view is set up, and a click on the first one is lost
settled_window() {
  local last="" id="" same=0
  for _ in $(seq 1 100); do
    id=$(window_id)
    if [ -n "$id" ] && [ "$id" = "$last" ]; then same=$((same + 1)); else same=0; fi
    [ "$same" -ge 3 ] && return 0
    last=$id
    kill -0 "$app" 2>/dev/null || fail "the launcher ended before its window settled"
    sleep 0.3
  done
  fail "no window"
}

# sets X, Y, WIDTH and HEIGHT to the window's geometry; a window that is still being mapped is asked
# again
locate() {
  local geometry=""
  X=""
  for _ in $(seq 1 100); do
    geometry=$(xdotool getwindowgeometry --shell "$(window_id)" 2>/dev/null) && break
    sleep 0.05
  done
  eval "$geometry"
  [ -n "${X:-}" ] || fail "the window has no position"
}

# press <x> <y>: a left click at that point of the window found by the last locate; the pointer is
# there first (the button sees it enter, as a player's), then the button goes down and up
press() {
  xdotool mousemove --sync $((X + $1)) $((Y + $2))
  xdotool click 1
}

screenshot() { import -window root "$1"; }

# shows_red <x> <y> <width> <height>: some pixel of that part of the screen is clearly red, as the
# launcher's error colour is (anti-aliased text leaves few pixels of the exact colour)
shows_red() {
  import -window root -crop "$3x$4+$1+$2" -depth 8 txt:- 2>/dev/null |
    awk -F'[(),]' 'NR > 1 && $3 > 200 && $4 < 150 && $5 < 150 { found = 1 } END { exit !found }'
}
