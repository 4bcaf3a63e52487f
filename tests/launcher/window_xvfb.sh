#!/usr/bin/env bash
# The real window on an X server: run under tests/support/xvfb_run.sh (24-bit screen).
#   window_xvfb.sh <orvane binary> <assets folder> <folder for screenshots>
# Starts the launcher from a temporary game folder twice: once with its news page served on
# 127.0.0.1, once with a news page that never finishes loading (the server stalls after its first
# bytes). Checks the window's size and shape, the news panel, and that the exit button ends the
# program with status 0, deletes updates.lst and logs the close.
set -euo pipefail
binary=$1 assets=$2 shots=$3
. "$(dirname "$0")/../support/xvfb_lib.sh"
mkdir -p "$shots"
xvfb_begin
on_fail() {
  cp "$work"/*.log "$shots"/ 2>/dev/null
  for core in "$work"/*/core*; do
    [ -e "$core" ] && command -v gdb >/dev/null && gdb -q -batch -ex bt "$binary" "$core" >&2
  done
}
ulimit -c unlimited 2>/dev/null || true

page_colour='#C03070'
mkdir -p "$work/www"
printf '<html><body style="margin:0;background:%s"><h1>News</h1></body></html>\n' "$page_colour" >"$work/www/index.html"
serve_test_folder "$work/www" "$work/requests"

pixel() { # <x> <y> on the root window, as #RRGGBB
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- | sed -n 's/.* \(#[0-9A-F]\{6\}\).*/\1/p'
}
skin_pixel() { convert "$assets/skin.png" -crop "1x1+$1+$2" -depth 8 txt:- | sed -n 's/.* \(#[0-9A-F]\{6\}\).*/\1/p'; }

# run <name> <news address>: starts the launcher; sets X and Y to its window's position
run() {
  local game=$work/$1
  mkdir -p "$game"
  cp "$binary" "$game/orvane"
  printf '[main]\nNewsUrl=%s\nUpdatesUrl=http://127.0.0.1:1/\n' "$2" >"$game/updater.ini"
  echo "manifest from an earlier run" >"$game/updates.lst"
  start_app ./orvane "$work/$1.log" "$game"
  wait_for 30 has_window || fail "$1: no window"
  locate
  [ "$WIDTH" = 800 ] && [ "$HEIGHT" = 599 ] || fail "$1: window is ${WIDTH}x${HEIGHT}"
}

# close_by_exit_button <name>: clicks the exit button, expects status 0 and no manifest left
close_by_exit_button() {
  locate
  press "${exit_button[@]}"
  app_ended 30 || fail "$1: still running 30 s after the exit button"
  [ "$status" = 0 ] || fail "$1: exit status $status"
  [ ! -e "$work/$1/updates.lst" ] || fail "$1: updates.lst was not deleted"
  [ -e "$work/$1/updater.ini" ] || fail "$1: updater.ini went missing"
  # the run's log, named after the game folder, tells its start and its close
  local log
  log=$(find "$XDG_STATE_HOME/orvane" -name "$1-????????????.log")
  [ -n "$log" ] || fail "$1: no log in $XDG_STATE_HOME/orvane"
  head -n1 "$log" | grep -Eq " start: Orvane [0-9.]+, game folder $work/$1, process [0-9]+\$" ||
    fail "$1: the log does not start with the start: $(head -n1 "$log")"
  tail -n1 "$log" | grep -q " close: status 0\$" || fail "$1: the log does not end with the close: $(tail -n1 "$log")"
}

root_before=$(pixel 240 212)

# 1: the served page fills the news panel
run served "http://127.0.0.1:$port/index.html"
shown=""
for _ in $(seq 1 300); do
  locate
  [ "$(pixel $((X + 400)) $((Y + 250)))" = "$page_colour" ] && { shown=yes; break; }
  sleep 0.1
done
screenshot "$shots/served.png"
[ -n "$shown" ] || fail "served: the news page never showed"
corner=$(pixel "$X" "$Y")
[ "$corner" != "#00FF00" ] || fail "served: the key colour is painted, the window is not shaped"
[ "$corner" = "$root_before" ] || fail "served: corner shows $corner, the root shows $root_before"
[ "$(pixel $((X + 400)) $((Y + 20)))" = "$(skin_pixel 400 20)" ] || fail "served: the skin is not painted"
# the panel's frame: the page is clipped to 774x434 at (14, 46)
[ "$(pixel $((X + 14)) $((Y + 46)))" = "$page_colour" ] || fail "served: panel does not start at (14, 46)"
[ "$(pixel $((X + 13)) $((Y + 250)))" = "$(skin_pixel 13 250)" ] || fail "served: panel reaches left of 14"
[ "$(pixel $((X + 400)) $((Y + 480)))" = "$(skin_pixel 400 480)" ] || fail "served: panel reaches below 480"
close_by_exit_button served
echo "served: news shown, window shaped, closed with status 0"

# 2: a page that has not finished loading leaves the skin in place of the panel. Once the browser has
# asked for it, the server holds the rest back until the browser leaves, so the page cannot be complete when the
# window is looked at.
run stalled "http://127.0.0.1:$port/stall/index.html"
asked_for_page() { grep -q '^/stall/index.html' "$work/requests" 2>/dev/null; }
wait_for 30 asked_for_page || fail "stalled: the browser never asked for the page"
skin_painted() { locate && [ "$(pixel $((X + 400)) $((Y + 20)))" = "$(skin_pixel 400 20)" ]; }
wait_for 10 skin_painted || fail "stalled: the skin is not painted"
screenshot "$shots/stalled.png"
[ "$(pixel $((X + 400)) $((Y + 250)))" = "$(skin_pixel 400 250)" ] || fail "stalled: the news area is not the skin"
[ "$(pixel $((X + 14)) $((Y + 46)))" = "$(skin_pixel 14 46)" ] || fail "stalled: the panel shows"
close_by_exit_button stalled
echo "stalled: panel hidden, closed with status 0"
echo "screenshots: $shots/served.png $shots/stalled.png"
