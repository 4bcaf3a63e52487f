#!/usr/bin/env bash
# Opens the launcher window from a temporary game folder, with a news page served on 127.0.0.1.
# Without a display it runs on a virtual X server and saves a screenshot. Then it closes the window
# with its exit button.
#   tools/demo.sh            (./run demo builds first)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=$root/build/bin/orvane
[ -x "$binary" ] || { echo "build the launcher first: ./run build" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

work=$(mktemp -d /tmp/orvane-demo.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
export QTWEBENGINE_DISABLE_SANDBOX=1 no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost

# serve <folder>: a static HTTP server on a free port of 127.0.0.1; prints the port
serve() {
  local log
  log=$(mktemp "$work/server.XXXXXX")
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$1" >"$log" 2>&1 &
  pids+=($!)
  local port=""
  until [ -n "$port" ]; do
    sleep 0.05
    port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$log" | head -n1)
  done
  echo "$port"
}

news_page() { # <folder>
  mkdir -p "$1"
  cat >"$1/index.html" <<'HTML'
<!doctype html>
<html><head><meta charset="utf-8"><style>
body { margin: 0; padding: 24px 32px; background: #0e131b; color: #b1c1cf; font: 14px sans-serif; }
h1 { color: #e2c27a; font-weight: normal; letter-spacing: 2px; }
.item { border-left: 3px solid #c9a45c; padding: 4px 12px; margin: 16px 0; }
.date { color: #5e7f8f; font-size: 12px; }
</style></head><body>
<h1>Server news</h1>
<div class="item"><div class="date">Maintenance</div>The servers restart every Tuesday at 06:00.</div>
<div class="item"><div class="date">Event</div>Double experience this weekend for every character.</div>
<div class="item"><div class="date">Launcher</div>This page is served on 127.0.0.1 by the demo.</div>
</body></html>
HTML
}

# game_folder <folder> <news address> <updates address>
game_folder() {
  mkdir -p "$1"
  cp "$binary" "$1/orvane"
  printf '[main]\nNewsUrl=%s\nUpdatesUrl=%s\n' "$2" "$3" >"$1/updater.ini"
}

window() { { xdotool search --onlyvisible --name '^Orvane$' 2>/dev/null || true; } | tail -n1; }

news_page "$work/www"
news_port=$(serve "$work/www")
# no update server yet: the address answers nothing
game_folder "$work/game" "http://127.0.0.1:$news_port/index.html" "http://127.0.0.1:1/"

echo "game folder: $work/game"
(cd "$work/game" && exec ./orvane >"$work/launcher.log" 2>&1) &
app=$!
pids+=("$app")
until [ -n "$(window)" ]; do sleep 0.1; done
sleep 4 # the news page loads in the background
if [ -n "${XAUTHORITY:-}" ] && command -v import >/dev/null; then
  import -window root "$work/screenshot.png"
  echo "screenshot: $work/screenshot.png"
fi
eval "$(xdotool getwindowgeometry --shell "$(window)")"
xdotool mousemove $((X + 519)) $((Y + 549)) click 1 # the exit button
status=0
wait "$app" || status=$?
echo "launcher ended with status $status"
exit "$status"
