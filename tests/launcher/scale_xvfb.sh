#!/usr/bin/env bash
# The real window at a high density on an X server: run under tests/support/xvfb_run.sh.
#   scale_xvfb.sh <orvane binary> <assets folder> <screenshot> <expected ratio> [VAR=value...]
# Starts the launcher from a temporary game folder with the environment given (QT_SCALE_FACTOR=2,
# LANG=ru_RU.UTF-8, ...) and the pointer on the screen, and checks that the window lies wholly on the
# screen at the expected ratio, that no pixel of it shows the skin's key colour, that its corners show
# what lies beneath, and that the skin is drawn from the picture made for that ratio. Saves a screenshot
# of the window and closes it with its exit button.
set -euo pipefail
binary=$1 assets=$2 shot=$3 ratio=$4
shift 4
. "$(dirname "$0")/../support/xvfb_lib.sh"
mkdir -p "$(dirname "$shot")"
xvfb_begin
on_fail() {
  tail -n 20 "$work/app.log" >&2
  cp "$work"/*.log "$(dirname "$shot")"/ 2>/dev/null
  screenshot "${shot%.png}-failed.png"
}

read -r screen_w screen_h < <(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p')
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- | sed -n 's/.* \(#[0-9A-F]\{6\}\).*/\1/p'; }
picture_pixel() { convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n 's/.* \(#[0-9A-F]\{6\}\).*/\1/p'; }
skin=$assets/skin.png
[ "$ratio" = 2 ] && skin=$assets/skin@2x.png

game=$work/game
mkdir -p "$game"
cp "$binary" "$game/orvane"
# no news page and no update server: the window alone
printf '[main]\nNewsUrl=about:blank\nUpdatesUrl=http://127.0.0.1:1/\n' >"$game/updater.ini"
xdotool mousemove $((screen_w - 1)) $((screen_h - 1))
screenshot "$work/before.png"
export "$@"
start_app ./orvane "$work/app.log" "$game"
settled_window
locate
want_w=$((800 * ratio)) want_h=$((599 * ratio))
[ "$WIDTH" = "$want_w" ] && [ "$HEIGHT" = "$want_h" ] ||
  fail "the window is ${WIDTH}x${HEIGHT}, not ${want_w}x${want_h}"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "$screen_w" ] && [ $((Y + HEIGHT)) -le "$screen_h" ] ||
  fail "the window at $X,$Y (${WIDTH}x${HEIGHT}) is not wholly on the ${screen_w}x${screen_h} screen"

skin_painted() { locate && [ "$(pixel $((X + 400 * ratio)) $((Y + 20 * ratio)))" = "$(picture_pixel "$skin" $((400 * ratio)) $((20 * ratio)))" ]; }
wait_for 10 skin_painted || fail "the skin is not painted from $(basename "$skin")"
# the status line must have been drawn before the picture is taken
sleep 0.5
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shot"
keyed=$(convert "$shot" -fill black +opaque '#00FF00' -fill white -opaque '#00FF00' -format '%[fx:round(mean*w*h)]' info:)
[ "$keyed" = 0 ] || fail "$keyed pixels of the window show the key colour"
# the cut corners show the screen as it was before the launcher started
for corner in "0 0" "$((WIDTH - 1)) 0" "0 $((HEIGHT - 1))" "$((WIDTH - 1)) $((HEIGHT - 1))" "$((5 * ratio)) $((5 * ratio))"; do
  read -r cx cy <<<"$corner"
  [ "$(pixel $((X + cx)) $((Y + cy)))" = "$(picture_pixel "$work/before.png" $((X + cx)) $((Y + cy)))" ] ||
    fail "corner $cx,$cy does not show what lies beneath"
done
# a 2x picture drawn at 2x: a spot on the title's letters matches it exactly (a 1x one scaled up would not)
for spot in "400 20" "300 27" "120 560"; do
  read -r sx sy <<<"$spot"
  [ "$(pixel $((X + sx * ratio)) $((Y + sy * ratio)))" = "$(picture_pixel "$skin" $((sx * ratio)) $((sy * ratio)))" ] ||
    fail "the skin at $sx,$sy is not the $(basename "$skin") picture"
done

press $((${exit_button[0]} * ratio)) $((${exit_button[1]} * ratio))
app_ended 30 || fail "still running 30 s after the exit button"
[ "$status" = 0 ] || fail "exit status $status"
echo "window ${WIDTH}x${HEIGHT} at $X,$Y on ${screen_w}x${screen_h}, no keyed pixel; screenshot $shot"
