#!/usr/bin/env bash
# A real self-update on an X server: run under tests/support/xvfb_run.sh.
#   selfupdate_xvfb.sh <orvane> <orvane-script> <orvane-publish>
# The server offers another build of the running launcher (the same program with bytes appended, so its
# CRC-32 differs). The launcher fetches it, writes and starts its restart script, and is ended,
# replaced and restarted; the restarted launcher finds itself current and stays. Closing it leaves
# neither Update.bat nor updates.lst. The launcher runs under a name of its own, so the script's
# taskkill ends nothing else on the machine.
set -euo pipefail
orvane=$1 runner=$2 publish=$3
. "$(dirname "$0")/../support/xvfb_lib.sh"
xvfb_begin
name="orvane-selftest-$$"
game=$work/game
# the launcher processes running the file in the game folder (also after it was replaced)
pids() {
  local p
  for p in /proc/[0-9]*; do
    case "$(readlink "$p/exe" 2>/dev/null)" in
      "$game/$name" | "$game/$name (deleted)") echo "${p#/proc/}" ;;
    esac
  done
}
on_cleanup() { for pid in $(pids); do kill -9 "$pid" 2>/dev/null || true; done; }
on_fail() { ls -la "$game" >&2; }

mkdir -p "$game" "$work/src" "$work/new"
cp "$orvane" "$game/$name"
cp "$runner" "$game/orvane-script"
{ cat "$orvane"; printf 'another build\n'; } >"$work/new/$name"
chmod 755 "$work/new/$name"
printf 'data\n' >"$work/src/data.txt"
"$publish" build "$work/src" "$work/pub" --startup '*' --self "$work/new/$name" >"$work/publish.log" 2>&1 ||
  fail "orvane-publish: $(cat "$work/publish.log")"

serve_test_folder "$work/pub" "$work/requests"
printf '[main]\nNewsUrl=http://127.0.0.1:1/\nUpdatesUrl=http://127.0.0.1:%s/\n' "$port" >"$game/updater.ini"

start_app "./$name" "$work/first.log" "$game"
first=$app app="" # the restart script ends it; from then on pids() finds the launcher
replaced() { cmp -s "$work/new/$name" "$game/$name"; }
wait_for 60 replaced || fail "the launcher was not replaced"
wait_for 20 not_running "$first" || fail "the old launcher still runs"
restarted() { [ -n "$(pids)" ]; }
wait_for 20 restarted || fail "the new launcher did not start"
second=$(pids | head -n1)
[ -x "$game/$name" ] || fail "the new launcher lost its mode bits"
# the restarted launcher fetches the manifest, finds itself current and goes on with its start-up pass;
# it checks itself before it fetches any game file, so once data.txt is there it has decided
data_done() { cmp -s "$work/src/data.txt" "$game/data.txt"; }
wait_for 60 data_done || fail "the restarted launcher did not update the game files"
# fetched as its immutable object, named by the archive's SHA-256
self_sha=$(sha256sum "$work/pub/$name.7z" | cut -d' ' -f1)
self_fetches=$(grep -c "^/objects/${self_sha:0:2}/$self_sha.7z" "$work/requests" || true)
[ "$self_fetches" = 1 ] || fail "the new launcher was fetched $self_fetches times: $(cut -f1 "$work/requests")"
[ "$(pids)" = "$second" ] || fail "the launcher restarted again: $(pids) after $second"
[ ! -e "$game/Update.bat" ] || fail "Update.bat was left behind"
[ ! -e "$game/$name.New" ] || fail "$name.New was left behind"

locate
press "${exit_button[@]}"
ended() { [ -z "$(pids)" ]; }
wait_for 30 ended || fail "the restarted launcher did not close"
[ ! -e "$game/updates.lst" ] || fail "updates.lst was left behind"
echo "replaced, restarted once, current after the restart, closed cleanly"
