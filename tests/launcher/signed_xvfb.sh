#!/usr/bin/env bash
# The launcher with a signing key on an X server: run under tests/support/xvfb_run.sh.
#   signed_xvfb.sh <orvane-demo> <orvane-publish> <folder for screenshots>
# A folder published and signed by orvane-publish is served on 127.0.0.1. A launcher that trusts
# another key refuses the list: the game folder stays as it was, PLAY is offered, the window and the log
# say why (screenshot refused.png). The same launcher trusting the publisher's key brings the folder up
# to date. The program is the demo's build, the only one that takes a key from the environment.
set -euo pipefail
orvane=$1 publish=$2 shots=$3
. "$(dirname "$0")/../support/xvfb_lib.sh"
mkdir -p "$shots"
xvfb_begin
on_fail() {
  screenshot "$shots/signed-failed.png" 2>/dev/null
  cat "$work/orvane.log" "$work"/home/.local/state/orvane/*.log >&2 2>/dev/null
}

src=$work/src game=$work/game
mkdir -p "$src/system" "$game/system" "$work/keys"
printf 'version 2\n' >"$src/system/version.txt"
printf 'version 1\n' >"$game/system/version.txt"
ours=$("$publish" keygen "$work/keys/ours.pem" | sed -n 's/^public-key //p')
theirs=$("$publish" keygen "$work/keys/theirs.pem" | sed -n 's/^public-key //p')
"$publish" build "$src" "$work/pub" --startup 'system' --sign-key "$work/keys/ours.pem" --expires 1d \
  >"$work/publish.log" 2>&1 || fail "orvane-publish: $(cat "$work/publish.log")"

serve_folder "$work/pub"
cp "$orvane" "$game/orvane"
printf '[main]\r\nNewsUrl=http://127.0.0.1:1/\r\nUpdatesUrl=http://127.0.0.1:%s/\r\n' "$port" >"$game/updater.ini"
run_log() { cat "$work"/home/.local/state/orvane/game-*.log 2>/dev/null || true; }
logged() { run_log | grep -q "$1"; }

ORVANE_DEMO_UPDATE_KEY=$theirs start_app ./orvane "$work/orvane.log" "$game"
wait_for 60 logged 'manifest: refused: The update list is not signed by this server' ||
  fail "the list signed by another key was not refused"
wait_for 30 has_window || fail "no window"
settled_window
locate
# the refusal's cause, in the error colour, on the line under the status
wait_for 10 shows_red $((X + 24)) $((Y + 578)) 752 16 || fail "the window does not show the refusal"
screenshot "$shots/refused.png"
grep -qx 'version 1' "$game/system/version.txt" || fail "a refused list changed a game file"
[ ! -e "$game/updates.lst" ] || fail "the refused list was put in place"
press "${exit_button[@]}"
app_ended 30 || fail "still running 30 s after the exit button"
[ "$status" = 0 ] || fail "exit status $status"

ORVANE_DEMO_UPDATE_KEY=$ours start_app ./orvane "$work/orvane.log" "$game"
updated() { cmp -s "$src/system/version.txt" "$game/system/version.txt"; }
wait_for 60 updated || fail "the list signed by the trusted key was not used"
logged 'manifest: signature verified' || fail "the log does not say the list was verified"
wait_for 30 has_window || fail "no window"
settled_window
locate
press "${exit_button[@]}"
app_ended 30 || fail "still running 30 s after the exit button"
echo "refused with another key (screenshot: $shots/refused.png), updated with the publisher's"
