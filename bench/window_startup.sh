#!/usr/bin/env bash
# Time from process start to the main window being mapped, to its first frame with the skin drawn, and
# to the news panel showing a page served on 127.0.0.1, measured from outside on a virtual X server by bench_window_probe, which watches
# the X server's events. Figures are printed, not judged.
#   bench/window_startup.sh <orvane binary> <bench_window_probe binary> [runs]
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
binary=$(realpath "$1") probe=$(realpath "$2") runs=${3:-5}
# a pixel of the title in the skin's header: the skin is drawn once it shows
skin_colour=$(convert "$(dirname "$0")/../assets/skin.png" -crop 1x1+400+20 -depth 8 txt:- | sed -n 's/.* #\([0-9A-F]\{6\}\).*/\1/p')
work=$(mktemp -d)
server=""
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
export QTWEBENGINE_DISABLE_SANDBOX=1 no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/www" "$work/game" && chmod 700 "$XDG_RUNTIME_DIR"
colour='#C03070'
printf '<html><body style="background:%s"></body></html>\n' "$colour" >"$work/www/index.html"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/www" >"$work/server.log" 2>&1 &
server=$!
until port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/server.log" | head -n1) && [ -n "$port" ]; do sleep 0.05; done
cp "$binary" "$work/game/orvane"
printf '[main]\nNewsUrl=http://127.0.0.1:%s/index.html\nUpdatesUrl=http://127.0.0.1:1/\n' "$port" >"$work/game/updater.ini"

for run in $(seq 1 "$runs"); do
  if read -r _ mapped _ skinned _ news < <("$probe" Orvane 60 "400,20,$skin_colour" "400,250,${colour#\#}" -- "$work/game/orvane" 2>/dev/null); then
    printf 'run %d: window mapped after %4d ms, skinned after %4d ms, news panel showing after %4d ms\n' "$run" "$mapped" "$skinned" "$news"
  else
    printf 'run %d: the window or the page did not show within 60 s\n' "$run"
  fi
done
