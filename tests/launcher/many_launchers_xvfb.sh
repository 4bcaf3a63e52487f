#!/usr/bin/env bash
# Many launchers on one screen without a window manager: run under tests/support/xvfb_run.sh.
#   many_launchers_xvfb.sh <orvane> <orvane-publish> [count]
# No window is ever activated there, so each launcher must begin its launch pass shortly after its window
# shows. Every one, in a game folder of its own, brings its start-up file up to date and ends its pass.
set -euo pipefail
orvane=$1 publish=$2 count=${3:-12}
. "$(dirname "$0")/../support/xvfb_lib.sh"
xvfb_begin
pids=()
on_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait_for 2 not_running "$pid" || kill -9 "$pid" 2>/dev/null || true; done
}
on_fail() { tail -n 5 "$XDG_STATE_HOME"/orvane/*.log >&2 2>/dev/null; }

src=$work/src
mkdir -p "$src/system"
head -c 300000 /dev/urandom >"$src/system/l2.exe"
"$publish" build "$src" "$work/pub" --startup 'system/*' >"$work/publish.log" 2>&1 ||
  fail "orvane-publish: $(cat "$work/publish.log")"
serve_folder "$work/pub"

for i in $(seq 1 "$count"); do
  game=$work/game$i
  mkdir -p "$game/system"
  printf 'old %s\n' "$i" >"$game/system/l2.exe"
  cp "$orvane" "$game/orvane"
  printf '[main]\r\nNewsUrl=http://127.0.0.1:1/\r\nUpdatesUrl=http://127.0.0.1:%s/\r\n' "$port" >"$game/updater.ini"
  (cd "$game" && exec ./orvane >"$work/orvane$i.log" 2>&1) &
  pids+=($!)
done

ended() { grep -l 'launch pass: ends' "$XDG_STATE_HOME"/orvane/*.log 2>/dev/null | wc -l; }
all_ended() { [ "$(ended)" -eq "$count" ]; }
wait_for 90 all_ended || fail "$(ended) of $count launchers ended their launch pass"
for i in $(seq 1 "$count"); do
  cmp -s "$src/system/l2.exe" "$work/game$i/system/l2.exe" || fail "launcher $i did not update system/l2.exe"
done
echo "$count launchers without a window manager all ran their launch pass"
