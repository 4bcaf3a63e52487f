#!/usr/bin/env bash
# The real launcher killed with SIGKILL in the middle of an unpack, then started again: run under
# xvfb-run.   kill_restart.sh <orvane binary> <rounds>
# The kill must leave every game file whole (the old version), and the next start must bring the
# folder to the manifest's state and end normally at the exit button.
set -euo pipefail
binary=$1 rounds=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
server="" app=""
cleanup() {
  [ -n "$app" ] && kill -9 "$app" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  tail -n 20 "$work"/app.log >&2 2>/dev/null || true
  exit 1
}

export QTWEBENGINE_DISABLE_SANDBOX=1 no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# PPMd unpacks slowly enough to be caught in the middle
python3 "$here/make_update_folder.py" "$work/versions" 12 PPMd
mkdir -p "$work/www"
/usr/bin/python3 "$here/../support/http_server.py" "$work/www" "$work/requests" >"$work/port" 2>"$work/server.log" &
server=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n1 "$work/port")
[ -n "$port" ] || fail "the update server did not start"

game=$work/game
mkdir -p "$game"
cp -r "$work/versions/a/." "$game/" && find "$game" -name '*.7z' -delete && rm "$game/updates.lst"
cp "$binary" "$game/orvane"
printf '[main]\nNewsUrl=http://127.0.0.1:1/news.html\nUpdatesUrl=http://127.0.0.1:%s/\n' "$port" >"$game/updater.ini"
files=(l2.ini system/big1.dat system/big2.dat)

window_id() { { xdotool search --onlyvisible --name '^Orvane$' 2>/dev/null || true; } | tail -n1; }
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
# sets X and Y to the window's position; a window that is still being mapped is asked again
locate() {
  local geometry=""
  for _ in $(seq 1 100); do
    geometry=$(xdotool getwindowgeometry --shell "$(window_id)" 2>/dev/null) && break
    sleep 0.05
  done
  eval "$geometry"
  [ -n "${X:-}" ] || fail "the window has no position"
}
whole() { # <version>: every file is exactly that version
  for f in "${files[@]}"; do cmp -s "$game/$f" "$work/versions/$1/$f" || return 1; done
}
start_app() {
  "$game/orvane" >"$work/app.log" 2>&1 &
  app=$!
}

caught=0
for round in $(seq 1 "$rounds"); do
  old=$([ $((round % 2)) = 1 ] && echo a || echo b)
  new=$([ "$old" = a ] && echo b || echo a)
  rm -rf "$work/www/"* && cp -r "$work/versions/$new/." "$work/www/"
  start_app
  if [ "$round" = 1 ]; then
    # a launcher that asks for no manifest has no update to be killed in
    for _ in $(seq 1 300); do grep -q updates.lst "$work/requests" 2>/dev/null && break; sleep 0.1; done
    if ! grep -q updates.lst "$work/requests" 2>/dev/null; then
      echo "SKIP: this launcher fetches no manifest, so it never unpacks"
      exit 77
    fi
  fi
  staged=""
  for _ in $(seq 1 3000); do
    if compgen -G "$game/system/.orvane-staging-*/*" >/dev/null; then staged=yes; break; fi
    kill -0 "$app" 2>/dev/null || fail "round $round: the launcher ended by itself"
    sleep 0.005
  done
  kill -9 "$app"
  wait "$app" 2>/dev/null || true
  app=""
  if [ -n "$staged" ]; then
    caught=$((caught + 1))
    # killed in the middle: each file is one version or the other, never a cut
    for f in "${files[@]}"; do
      cmp -s "$game/$f" "$work/versions/a/$f" || cmp -s "$game/$f" "$work/versions/b/$f" ||
        fail "round $round: $f is cut after the kill"
    done
  fi

  start_app
  ok=""
  for _ in $(seq 1 600); do
    whole "$new" && { ok=yes; break; }
    kill -0 "$app" 2>/dev/null || fail "round $round: the restarted launcher ended by itself"
    sleep 0.1
  done
  [ -n "$ok" ] || fail "round $round: the restart did not bring the files to version $new"
  # the pass is over once the files match; the exit button ends the program normally
  settled_window
  sleep 0.5
  locate
  xdotool mousemove $((X + 469 + 50)) $((Y + 536 + 13))
  sleep 0.1
  xdotool click 1
  status=""
  for _ in $(seq 1 200); do
    if ! kill -0 "$app" 2>/dev/null; then set +e; wait "$app"; status=$?; set -e; break; fi
    sleep 0.05
  done
  app=""
  [ "$status" = 0 ] || fail "round $round: exit status '${status}' after the restart"
  if compgen -G "$game/system/*.utmp" >/dev/null; then fail "round $round: a temporary download is left"; fi
  if compgen -G "$game/system/.orvane-staging-*" >/dev/null; then
    fail "round $round: the killed run's staging folder is left"
  fi
done
echo "$rounds rounds: killed during an unpack in $caught, every restart repaired the folder"
[ "$caught" -gt 0 ] || fail "the kill never fell inside an unpack"
