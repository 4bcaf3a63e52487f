#!/usr/bin/env bash
# The real launcher closed at random moments: run under xvfb-run.
#   close_stress.sh <orvane binary> <iterations> [seed]
# Each run starts the launcher on one game folder whose server flips between two versions of its files,
# waits a random time (so the close falls before, during or after the manifest, a download or an
# unpack), and clicks the exit button. Every close must end the program within 2 seconds with status
# 0, and every game file must be whole: one version or the other, never a mix or a cut.
set -euo pipefail
binary=$1 iterations=$2 seed=${3:-$$}
here=$(cd "$(dirname "$0")" && pwd)
RANDOM=$seed
echo "seed $seed (close_stress.sh <binary> $iterations $seed repeats this run)"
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

python3 "$here/make_update_folder.py" "$work/versions" 3
mkdir -p "$work/www"
/usr/bin/python3 "$here/../support/http_server.py" "$work/www" >"$work/port" 2>"$work/server.log" &
server=$!
for _ in $(seq 1 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n1 "$work/port")
[ -n "$port" ] || fail "the update server did not start"

game=$work/game
mkdir -p "$game"
cp -r "$work/versions/a/." "$game/" && find "$game" -name '*.7z' -delete && rm "$game/updates.lst"
cp "$binary" "$game/orvane"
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
now_ms() { date +%s%3N; }

# what the folder shows just before the click
phase() {
  if compgen -G "$game/system/.orvane-staging-*" >/dev/null || compgen -G "$game/.orvane-staging-*" >/dev/null; then
    echo unpack
  elif [ ! -e "$game/updates.lst" ]; then echo manifest
  elif compgen -G "$game/*.utmp" >/dev/null || compgen -G "$game/system/*.utmp" >/dev/null; then echo download
  else echo idle; fi
}

declare -A seen=()
slowest=0
for i in $(seq 1 "$iterations"); do
  version=$([ $((i % 2)) = 1 ] && echo b || echo a)
  rm -rf "$work/www/"* && cp -r "$work/versions/$version/." "$work/www/"
  # every third run trickles the bytes, so closes also land inside slow transfers
  url="http://127.0.0.1:$port/"
  [ $((i % 3)) = 0 ] && url="http://127.0.0.1:$port/_/drip/"
  printf '[main]\nNewsUrl=http://127.0.0.1:1/news.html\nUpdatesUrl=%s\n' "$url" >"$game/updater.ini"

  "$game/orvane" >"$work/app.log" 2>&1 &
  app=$!
  settled_window
  sleep "$(printf '0.%03d' $((RANDOM % 1000)))"
  [ $((RANDOM % 2)) = 0 ] && sleep "$((RANDOM % 3))"
  p=$(phase)
  seen[$p]=$((${seen[$p]:-0} + 1))
  locate
  start=$(now_ms)
  xdotool mousemove $((X + 469 + 50)) $((Y + 536 + 13))
  sleep 0.1
  xdotool click 1
  status=""
  while [ $(($(now_ms) - start)) -lt 10000 ]; do
    if ! kill -0 "$app" 2>/dev/null; then
      set +e; wait "$app"; status=$?; set -e
      break
    fi
    sleep 0.01
  done
  took=$(($(now_ms) - start))
  [ -n "$status" ] || fail "run $i ($p): still running 10 s after the exit button"
  app=""
  [ "$status" = 0 ] || fail "run $i ($p): exit status $status"
  [ "$took" -le 2000 ] || fail "run $i ($p): took ${took} ms to end"
  [ "$took" -gt "$slowest" ] && slowest=$took
  [ ! -e "$game/updates.lst" ] || fail "run $i ($p): updates.lst left behind"
  ! compgen -G "$game/system/.orvane-staging-*" >/dev/null || fail "run $i ($p): a staging folder left behind"
  for f in "${files[@]}"; do
    cmp -s "$game/$f" "$work/versions/a/$f" || cmp -s "$game/$f" "$work/versions/b/$f" ||
      fail "run $i ($p): $f is neither version"
  done
done
summary=""
for p in "${!seen[@]}"; do summary+="$p=${seen[$p]} "; done
echo "$iterations closes, all ended with status 0 within 2 s (slowest ${slowest} ms); phases: $summary"
