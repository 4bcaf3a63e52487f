#!/usr/bin/env bash
# The launcher bringing a sample game folder up to date from a local update server.
#
# Makes an older and a newer version of a small sample game under a temporary folder, publishes the
# newer one with orvane-publish, signed with a key made for this run, serves it and a news page on 127.0.0.1, and starts the launcher from
# a copy of the older one: the demo's build of the launcher, which trusts that key (only that build
# takes a key from ORVANE_DEMO_UPDATE_KEY; players' launchers trust the keys compiled in). With a display, the window stays until you close it (click "Full check"
# to fetch the files that are not checked at every start). Without one, it runs on a virtual X server:
# it waits for the launch pass, clicks the full-check button, waits for that pass, saves a screenshot
# and closes the window with its exit button. Either way it then prints what was updated; the exit
# status is 0 when the game folder ended up byte-identical to the published version.
#   tools/demo.sh            (./run demo builds first)
# Environment: ORVANE_DEMO_BIN (the programs' folder, default build/bin), ORVANE_DEMO_TIMEOUT (seconds
# per pass, default 60), ORVANE_DEMO_CLEAN=1 (remove the demo folder at the end).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${ORVANE_DEMO_BIN:-$root/build/bin}
for program in orvane orvane-demo orvane-script orvane-publish; do
  [ -x "$bin/$program" ] || { echo "missing $bin/$program: build first (./run build)" >&2; exit 1; }
done

if [ -z "${DISPLAY:-}" ]; then
  export ORVANE_DEMO_UNATTENDED=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
unattended=${ORVANE_DEMO_UNATTENDED:-}
timeout=${ORVANE_DEMO_TIMEOUT:-60}

# the browser engine refuses to run as root with its sandbox on; the servers are local
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost

work=$(mktemp -d /tmp/orvane-demo.XXXXXX)
server_pid=""
launcher_pid=""
cleanup() {
  if [ -n "$launcher_pid" ]; then kill "$launcher_pid" 2>/dev/null || true; fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  if [ -n "${ORVANE_DEMO_CLEAN:-}" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT

# sample <folder> <version>: the sample game (tools/sample_game.py)
sample() { python3 "$root/tools/sample_game.py" "$1" "$2"; }

# state <published folder> <game folder>: one line per published file: path, size and CRC-32 of the
# game folder's copy (or "missing")
state() {
  python3 - "$1" "$2" <<'PY'
import os, sys, zlib

published, game = sys.argv[1], sys.argv[2]
for top, _, names in sorted(os.walk(published)):
    for name in sorted(names):
        path = os.path.relpath(os.path.join(top, name), published)
        mine = os.path.join(game, path)
        if os.path.isfile(mine):
            with open(mine, "rb") as f:
                data = f.read()
            print(f"{path}\t{len(data)}\t{zlib.crc32(data)}")
        else:
            print(f"{path}\tmissing")
PY
}

# table <before> <after>: the files that changed
table() {
  python3 - "$1" "$2" <<'PY'
import sys

def load(name):
    rows = {}
    for line in open(name):
        path, *rest = line.rstrip("\n").split("\t")
        rows[path] = "missing" if rest == ["missing"] else f"{int(rest[0]):>9,} B crc {int(rest[1]):>10}"
    return rows

before, after = load(sys.argv[1]), load(sys.argv[2])
changed = sorted(p for p in after if before.get(p) != after[p])
width = max([len(p) for p in after] + [4])
print(f"{'file':<{width}}  {'before':<28}  after")
for path in changed:
    print(f"{path:<{width}}  {before[path]:<28}  {after[path]}")
print(f"{len(changed)} updated, {len(after) - len(changed)} already up to date")
PY
}

# identical, window, click, news_shown, wait_until
. "$root/tools/demo_common.sh"

# the game as it will be (published) and as the player has it
sample "$work/newer" 2
sample "$work/game" 1
# only the files to compare: the launcher and its settings are not part of the game
cp -a "$work/newer" "$work/expected"

# the signing key lives beside the served folder, never in it
mkdir -p "$work/keys"
"$bin/orvane-publish" keygen "$work/keys/demo.pem" >"$work/keys/demo.txt"
demo_key=$(sed -n 's/^public-key //p' "$work/keys/demo.txt")
echo "publishing the newer version, signed with a key made now ($(sed -n 's/^key-id //p' "$work/keys/demo.txt"))"
mkdir -p "$work/www"
"$bin/orvane-publish" build "$work/newer" "$work/www/updates" --startup 'system/*' --level 3 -j 2 \
  --sign-key "$work/keys/demo.pem" --expires 1d | tail -n 1

cat >"$work/www/index.html" <<'HTML'
<!doctype html>
<html><head><meta charset="utf-8"><style>
body { margin: 0; padding: 24px 32px; background: #0e131b; color: #b1c1cf; font: 14px sans-serif; }
h1 { color: #e2c27a; font-weight: normal; letter-spacing: 2px; }
.item { border-left: 3px solid #c9a45c; padding: 4px 12px; margin: 16px 0; }
.date { color: #5e7f8f; font-size: 12px; }
</style></head><body>
<h1>Server news</h1>
<div class="item"><div class="date">Patch</div>Version 2 is out: a new interface, new monsters and
a reworked map. The launcher fetches it for you.</div>
<div class="item"><div class="date">Maintenance</div>The servers restart every Tuesday at 06:00.</div>
<div class="item"><div class="date">Launcher</div>This page and the update folder are served on
127.0.0.1 by the demo.</div>
</body></html>
HTML

serve "$work/www" # sets server_pid and base
"$bin/orvane-publish" check "$base/updates/" --key "$demo_key" >"$work/check.log" 2>&1 ||
  { cat "$work/check.log" >&2; exit 1; }
grep '^release:' "$work/check.log"

cp "$bin/orvane-demo" "$work/game/orvane"
cp "$bin/orvane-script" "$work/game/"
[ -f "$root/assets/icon.png" ] && cp "$root/assets/icon.png" "$work/game/orvane.png"
printf '[main]\r\nNewsUrl=%s/index.html\r\nUpdatesUrl=%s/updates/\r\n' "$base" "$base" >"$work/game/updater.ini"
state "$work/expected" "$work/game" >"$work/before.txt"

if [ -n "$unattended" ]; then
  # the browser's profile and caches go to the demo folder, not to the real home
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fi
echo "game folder: $work/game"
(cd "$work/game" && ORVANE_DEMO_UPDATE_KEY=$demo_key exec ./orvane >"$work/launcher.log" 2>&1) &
launcher_pid=$!

if [ -z "$unattended" ]; then
  echo "the launcher is open: click Full check for the rest of the files, then close the window"
  wait "$launcher_pid" || true
  launcher_pid=""
else
  has_window() { [ -n "$(window)" ]; }
  wait_until 30 has_window || { echo "no launcher window appeared" >&2; exit 1; }
  startup_done() { identical "$work/expected/system" "$work/game/system"; }
  wait_until "$timeout" startup_done || echo "the launch pass did not finish in ${timeout}s" >&2
  # the full-check button is enabled again once the pass has ended; a click during a pass does nothing,
  # so it is clicked again until the folder is complete
  deadline=$((SECONDS + timeout))
  until identical "$work/expected" "$work/game" || [ $SECONDS -ge $deadline ]; do
    click 519 519 # full check
    wait_until 3 identical "$work/expected" "$work/game" || true
  done
  # the picture once the pass has cleared its temporary files and the news page shows
  cleared() { [ -z "$(find "$work/game" -name '*.utmp' -o -name '.orvane-staging*' | head -n1)" ]; }
  wait_until 10 cleared || echo "the full check left temporary files behind" >&2
  wait_until 20 news_shown || echo "the news page did not show" >&2
  xdotool mousemove --sync 0 0 # no hover look in the picture
  import -window root "$work/screenshot.png"
  echo "screenshot: $work/screenshot.png"
  click 519 549 || true # exit
  launcher_ended() { ! kill -0 "$launcher_pid" 2>/dev/null; }
  if ! wait_until 10 launcher_ended; then
    echo "the launcher did not close; ending it" >&2
    kill "$launcher_pid" 2>/dev/null || true
  fi
  status=0
  wait "$launcher_pid" 2>/dev/null || status=$?
  launcher_pid=""
  echo "the launcher ended with status $status"
fi

state "$work/expected" "$work/game" >"$work/after.txt"
echo
table "$work/before.txt" "$work/after.txt"
if identical "$work/expected" "$work/game"; then
  echo "the game folder is byte-identical to the published version"
else
  echo "the game folder differs from the published version:" >&2
  diff -rq "$work/expected" "$work/game" 2>&1 | grep -vF "Only in $work/game" >&2 || true
  exit 1
fi
