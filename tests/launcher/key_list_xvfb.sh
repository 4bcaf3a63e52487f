#!/usr/bin/env bash
# The packaged launcher with a root key in its updater.ini and no compiler: run under
# tests/support/xvfb_run.sh.
#   key_list_xvfb.sh <orvane> <orvane-publish> <folder for screenshots>
# The operator keeps the root key offline and publishes with a signing key the root listed in
# updates.keys: the launcher brings the folder up to date. The signing key is stolen and the operator
# lists a new one; the thief's release, signed by the stolen key, is refused: the game folder stays as it
# was, PLAY is offered, the window and the log say why (screenshot stolen-key-refused.png).
set -euo pipefail
orvane=$1 publish=$2 shots=$3
. "$(dirname "$0")/../support/xvfb_lib.sh"
mkdir -p "$shots"
xvfb_begin
on_fail() {
  screenshot "$shots/key-list-failed.png" 2>/dev/null
  cat "$work/orvane.log" "$work"/home/.local/state/orvane/*.log >&2 2>/dev/null
}

src=$work/src game=$work/game pub=$work/pub keys=$work/keys
mkdir -p "$src/system" "$game/system" "$keys"
printf 'version 2\n' >"$src/system/version.txt"
printf 'version 1\n' >"$game/system/version.txt"
root=$("$publish" keygen "$keys/root.pem" | sed -n 's/^public-key //p')
signing=$("$publish" keygen --signing "$keys/signing.pem" | sed -n 's/^public-key //p')
replacement=$("$publish" keygen --signing "$keys/replacement.pem" | sed -n 's/^public-key //p')
publish_log() { "$publish" "$@" >>"$work/publish.log" 2>&1 || fail "orvane-publish $1: $(tail -3 "$work/publish.log")"; }
publish_log build "$src" "$pub" --startup 'system' -q
publish_log keys "$pub" --root-key "$keys/root.pem" --add "$signing"
publish_log sign "$pub" --sign-key "$keys/signing.pem" --expires 1d

serve_folder "$pub"
cp "$orvane" "$game/orvane"
printf '[main]\r\nNewsUrl=http://127.0.0.1:1/\r\nUpdatesUrl=http://127.0.0.1:%s/\r\nUpdateKeys=%s\r\n' "$port" \
  "$root" >"$game/updater.ini"
run_log() { cat "$work"/home/.local/state/orvane/game-*.log 2>/dev/null || true; }
logged() { run_log | grep -q "$1"; }

start_app ./orvane "$work/orvane.log" "$game"
updated() { grep -qx 'version 2' "$game/system/version.txt"; }
wait_for 60 updated || fail "the list signed by the listed key was not used"
logged 'manifest: signature by key .* of key list .* verified' || fail "the log does not name the key list"
[ -f "$game/orvane-keys.floor" ] || fail "no key list floor in the game folder"
wait_for 30 has_window || fail "no window"
settled_window
locate
press "${exit_button[@]}"
app_ended 30 || fail "still running 30 s after the exit button"

# the thief keeps the list that names the stolen key and signs a release of their own with it
thief=$work/thief
mkdir -p "$work/thief-src/system" "$thief"
printf 'version 666\n' >"$work/thief-src/system/version.txt"
cp "$pub/updates.keys" "$thief/"
publish_log build "$work/thief-src" "$thief" --startup 'system' --sign-key "$keys/signing.pem" -q
# the operator lists a new signing key in place of the stolen one; the thief's release is served
publish_log keys "$pub" --root-key "$keys/root.pem" --remove "$signing" --add "$replacement"
cp -r "$thief/system" "$pub/"
cp "$thief/updates.lst" "$pub/updates.lst"

start_app ./orvane "$work/orvane.log" "$game"
wait_for 60 logged 'manifest: refused: The update list is not signed by this server: it is signed only by keys that neither are a root key nor are in the key list' ||
  fail "the list signed by the stolen key was not refused"
wait_for 30 has_window || fail "no window"
settled_window
locate
# the refusal's cause, in the error colour, on the line under the status
wait_for 10 shows_red $((X + 24)) $((Y + 578)) 752 16 || fail "the window does not show the refusal"
screenshot "$shots/stolen-key-refused.png"
grep -qx 'version 2' "$game/system/version.txt" || fail "the stolen key's list changed a game file"
press "${exit_button[@]}"
app_ended 30 || fail "still running 30 s after the exit button"
[ "$status" = 0 ] || fail "exit status $status"
echo "updated through the key list, refused the stolen key's release (screenshot: $shots/stolen-key-refused.png)"
