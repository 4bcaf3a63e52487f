#!/usr/bin/env bash
# The real window with an operator's branding beside the launcher, on an X server: run under
# tests/support/xvfb_run.sh (24-bit screen).
#   branding_xvfb.sh <orvane binary> <assets folder> <folder for screenshots>
# Starts the launcher twice from a game folder with a branding/ folder and a [branding] Title: once
# with a skin and play button that fit (the window shows them, shaped by the skin's outline, under the
# title), once with a skin of the wrong size (the built-in look, the title all the same, and one log
# line naming the file and the reason).
set -euo pipefail
binary=$1 assets=$2 shots=$3
. "$(dirname "$0")/../support/xvfb_lib.sh"
mkdir -p "$shots"
xvfb_begin
on_fail() { cp "$work"/*.log "$shots"/ 2>/dev/null || true; find "$XDG_STATE_HOME" -name '*.log' -exec cp {} "$shots"/ \; 2>/dev/null || true; }

title="North Realm"
skin_colour='#2A6B3C'
play_colour='#B04020'
window_id() { { xdotool search --onlyvisible --name "^$title\$" 2>/dev/null || true; } | tail -n1; }

pixel() { # <x> <y> on the root window, as #RRGGBB
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- | sed -n 's/.* \(#[0-9A-F]\{6\}\).*/\1/p'
}
skin_pixel() { convert "$assets/skin.png" -crop "1x1+$1+$2" -depth 8 txt:- | sed -n 's/.* \(#[0-9A-F]\{6\}\).*/\1/p'; }

# skin <folder> <width> <height>: a flat skin cut at its corners by the key colour, and its 2x form
skin() {
  local w=$2 h=$3
  convert -size "${w}x$h" "xc:$skin_colour" -fill '#00FF00' \
    -draw "polygon 0,0 30,0 0,30" -draw "polygon $((w - 1)),0 $((w - 31)),0 $((w - 1)),30" \
    -draw "polygon 0,$((h - 1)) 30,$((h - 1)) 0,$((h - 31))" \
    -draw "polygon $((w - 1)),$((h - 1)) $((w - 31)),$((h - 1)) $((w - 1)),$((h - 31))" \
    -type TrueColor "PNG24:$1/skin.png"
  convert "$1/skin.png" -filter point -resize 200% -type TrueColor "PNG24:$1/skin@2x.png"
}
play_button() {
  for look in normal hover down; do
    convert -size 96x99 "xc:$play_colour" -type TrueColor "PNG24:$1/play_$look.png"
    convert -size 192x198 "xc:$play_colour" -type TrueColor "PNG24:$1/play_$look@2x.png"
  done
}

# run <name> <skin width>: a game folder with that branding; starts the launcher and finds its window
run() {
  local game=$work/$1
  mkdir -p "$game/branding"
  cp "$binary" "$game/orvane"
  printf '[main]\nNewsUrl=http://127.0.0.1:1/\nUpdatesUrl=http://127.0.0.1:1/\n[branding]\nTitle=%s\n' "$title" \
    >"$game/updater.ini"
  skin "$game/branding" "$2" 599
  play_button "$game/branding"
  start_app ./orvane "$work/$1.log" "$game"
  wait_for 30 has_window || fail "$1: no window named \"$title\""
  locate
  [ "$WIDTH" = 800 ] && [ "$HEIGHT" = 599 ] || fail "$1: window is ${WIDTH}x${HEIGHT}"
}
log_of() { find "$XDG_STATE_HOME/orvane" -name "$1-????????????.log"; }
close_by_exit_button() {
  locate
  press "${exit_button[@]}"
  app_ended 30 || fail "$1: still running 30 s after the exit button"
  [ "$status" = 0 ] || fail "$1: exit status $status"
}

root_before=$(pixel 240 212)

# 1: a skin and a play button that fit
run branded 800
skin_shown() { locate && [ "$(pixel $((X + 400)) $((Y + 250)))" = "$skin_colour" ]; }
wait_for 20 skin_shown || fail "branded: the branding's skin is not painted ($(pixel $((X + 400)) $((Y + 250))))"
play_shown() { locate && [ "$(pixel $((X + 734)) $((Y + 534)))" = "$play_colour" ]; }
wait_for 20 play_shown || fail "branded: the branding's play button is not shown"
screenshot "$shots/branded.png"
[ "$(pixel "$X" "$Y")" = "$root_before" ] || fail "branded: the corner is not cut by the key colour"
[ "$(pixel $((X + 2)) $((Y + 300)))" = "$skin_colour" ] || fail "branded: the window's edge is not the skin"
log=$(log_of branded)
grep -q " branding: 8 pictures used from branding/\$" "$log" || fail "branded: no branding line in the log"
close_by_exit_button branded
echo "branded: skin and play button shown under the title \"$title\""

# 2: a skin of the wrong size: the built-in look, with the title, and the reason in the log
run fallback 700
builtin_shown() { locate && [ "$(pixel $((X + 400)) $((Y + 20)))" = "$(skin_pixel 400 20)" ]; }
wait_for 20 builtin_shown || fail "fallback: the built-in skin is not painted"
screenshot "$shots/fallback.png"
[ "$(pixel $((X + 400)) $((Y + 250)))" = "$(skin_pixel 400 250)" ] || fail "fallback: a branded picture shows"
log=$(log_of fallback)
line="branding: the built-in look is used: branding/skin.png is 700x599 pixels, the window needs 800x599"
[ "$(grep -c ' branding: ' "$log")" = 1 ] || fail "fallback: not one branding line in the log"
grep -qF " $line" "$log" || fail "fallback: the log does not say why: $(grep ' branding: ' "$log")"
close_by_exit_button fallback
echo "fallback: built-in look under the title \"$title\", the reason logged"
echo "screenshots: $shots/branded.png $shots/fallback.png"
