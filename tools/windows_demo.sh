#!/usr/bin/env bash
# The Windows launcher under Wine bringing a sample game folder up to date from a local update server,
# and replacing itself through Update.bat in the real command interpreter.
#
# Makes an older and a newer version of the sample game (tools/sample_game.py), and a newer launcher (the
# same program with bytes after its image, which Windows ignores). Publishes the newer game and launcher
# with the independent publisher (tests/support/independent_publisher.py: written from the folder format
# alone, as another tool would), serves it and a news page on 127.0.0.1, and starts orvane.exe from a copy
# of the older game in a fresh Wine prefix that has no drive but C: (so nothing reaches this system's
# files). On a virtual X server it then:
#   - waits for the launch pass, which replaces the launcher (Update.bat ends it, swaps the file and
#     starts the new one) and brings every file up to date;
#   - clicks the full-check button, whose pass points the login names at the server in the prefix's own
#     hosts file;
#   - saves a screenshot, and closes the window as the system does (WM_CLOSE).
# The exit status is 0 when the game folder (the launcher included) ended byte-identical to the published
# version, the prefix's hosts file names the server, the desktop shortcut was made, and this system's
# hosts file was not touched.
#   tools/windows_demo.sh [orvane.exe]      (./run windows-demo builds first)
# Environment: ORVANE_DEMO_TIMEOUT (seconds per step, default 120), ORVANE_DEMO_CLEAN=1 (remove the
# demo folder at the end), ORVANE_DEMO_SCREENSHOT (also copy the screenshot there).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$root/build-windows/bin/orvane.exe}
[ -f "$exe" ] || { echo "missing $exe: build first (./run windows)" >&2; exit 1; }
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
for tool in wine wineserver xvfb-run xdotool import 7zz python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
timeout=${ORVANE_DEMO_TIMEOUT:-120}
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost

work=$(mktemp -d /tmp/orvane-windows-demo.XXXXXX)
server_pid=""
launcher_pid=""
cleanup() {
  if [ -n "$launcher_pid" ]; then kill "$launcher_pid" 2>/dev/null || true; fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  WINEPREFIX=$work/prefix wineserver --kill 2>/dev/null || true
  if [ -n "${ORVANE_DEMO_CLEAN:-}" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT

# identical, window, click, news_shown, wait_until
. "$root/tools/demo_common.sh"

echo "making a Wine prefix without a Z: drive in $work/prefix"
"$root/packaging/windows/wine_prefix.sh" "$work/prefix"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
drive=$WINEPREFIX/drive_c
game=$drive/game
hosts=$drive/windows/system32/drivers/etc/hosts
system_hosts=$(sha256sum /etc/hosts)

python3 "$root/tools/sample_game.py" "$work/newer" 2
python3 "$root/tools/sample_game.py" "$game" 1
cp "$exe" "$game/orvane.exe"
cp "$exe" "$work/newer/orvane.exe"
printf 'delivered launcher\n' >>"$work/newer/orvane.exe"

mkdir -p "$work/www"
# every file is checked at every start: the launch pass does the whole job
python3 "$root/tests/support/independent_publisher.py" "$work/newer" "$work/www/updates" --self orvane.exe \
  --startup '*' --sha256 --server 127.0.0.1 --modify-host 1 >/dev/null
cat >"$work/www/index.html" <<'HTML'
<html><body bgcolor="#0e131b" style="color: #b1c1cf; font-family: sans-serif;">
<h1 style="color: #e2c27a; font-weight: normal;">Server news</h1>
<p>Version 2 is out: a new interface, new monsters and a reworked map. The launcher fetches it for you.</p>
<p>This page and the update folder are served on 127.0.0.1 by the demo, to the Windows launcher under Wine.</p>
</body></html>
HTML
serve "$work/www" # sets server_pid and base
printf '[main]\r\nNewsUrl=%s/index.html\r\nUpdatesUrl=%s/updates/\r\nLinkName=Orvane demo\r\n' "$base" "$base" \
  >"$game/updater.ini"

identical_game() { identical "$work/newer" "$game"; }
log_file() { find "$drive/users" -path '*/AppData/Local/Orvane/*.log' ! -name '*.[0-9].log' | head -n1; }
log_has() { local log; log=$(log_file); [ -n "$log" ] && grep -q -- "$1" "$log"; }
# the launcher's starts in this log and the one moved aside by the restart
starts() { cat "$(dirname "$(log_file)")"/*.log 2>/dev/null | grep -c ' start: Orvane' || true; }

echo "game folder: $game (C:\\game)"
(cd "$drive" && exec wine 'C:\game\orvane.exe' >"$work/launcher.log" 2>&1) &
launcher_pid=$!
# Update.bat ends it with taskkill /F: no job report for that
disown "$launcher_pid"

replaced() { [ "$(starts)" -ge 2 ] && cmp -s "$work/newer/orvane.exe" "$game/orvane.exe" && [ ! -e "$game/Update.bat" ]; }
if wait_until "$timeout" replaced; then
  echo "the launcher replaced itself through Update.bat and started again"
else
  echo "the launcher did not replace itself in ${timeout}s" >&2
fi
# the first wine process ended with the old launcher; the new one was started by the script
launcher_pid=""
has_window() { [ -n "$(window)" ]; }
wait_until 30 has_window || echo "no launcher window after the restart" >&2
wait_until "$timeout" identical_game || echo "the launch pass did not bring the folder up to date in ${timeout}s" >&2
pass_ended() { log_has 'launch pass: '; }
wait_until "$timeout" pass_ended || true

# the full check points the login names at the server; a click during a pass does nothing
redirected() { grep -q '^127.0.0.1 ' "$hosts"; }
deadline=$((SECONDS + timeout))
until redirected || [ $SECONDS -ge $deadline ]; do
  click 519 519 || true
  wait_until 5 redirected || true
done
redirected && echo "the prefix's hosts file points the login names at 127.0.0.1"

# the game options dialog, opened by its button and closed with Escape (nothing saved)
dialog() { { xdotool search --onlyvisible --name '^Game options' 2>/dev/null || true; } | tail -n1; }
has_dialog() { [ -n "$(dialog)" ]; }
no_dialog() { [ -z "$(dialog)" ]; }
options_opened=""
click 739 26 || true
if wait_until 20 has_dialog; then
  options_opened=1
  import -window root "$work/options.png"
  echo "options dialog: $work/options.png"
  xdotool key --window "$(dialog)" Escape
  wait_until 10 no_dialog || echo "the options dialog did not close on Escape" >&2
fi

wait_until 20 news_shown || echo "the news page did not show" >&2
xdotool mousemove --sync 0 0
import -window root "$work/screenshot.png"
echo "screenshot: $work/screenshot.png"
[ -n "${ORVANE_DEMO_SCREENSHOT:-}" ] && cp "$work/screenshot.png" "$ORVANE_DEMO_SCREENSHOT"

# closed as the system closes a program: WM_CLOSE to its window
wine taskkill /IM orvane.exe >/dev/null 2>&1 || true
closed() { log_has ' close: status '; }
wait_until 20 closed || echo "the launcher did not close" >&2
cat "$(dirname "$(log_file)")"/*.1.log "$(log_file)" >"$work/run.log" 2>/dev/null || true

status=0
check() { # <what> <command...>
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; status=1; fi
}
shortcut=$(find "$drive/users" -path '*/Desktop/Orvane demo.lnk' | head -n1)
check "the game folder and the launcher are byte-identical to the published version" identical_game
check "the launcher replaced itself through Update.bat" replaced
check "the prefix's hosts file names the server" redirected
check "the desktop shortcut was made" test -n "$shortcut"
check "the game options dialog opened" test -n "$options_opened"
check "the launcher closed on WM_CLOSE" closed
check "this system's hosts file was not touched" test "$(sha256sum /etc/hosts)" = "$system_hosts"
if [ $status -ne 0 ]; then
  echo "--- run log" >&2
  cat "$work/run.log" >&2 2>/dev/null || true
fi
exit $status
