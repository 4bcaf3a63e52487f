#!/usr/bin/env bash
# The launcher updating a real game folder on an X server: run under tests/support/xvfb_run.sh.
#   update_xvfb.sh <orvane> <orvane-publish> <folder for screenshots> [LC_ALL value]
# A folder published by orvane-publish is served on 127.0.0.1. The launcher, started from an outdated
# copy of it, brings the start-up files up to date by itself and the full-check file after a click on
# FULL CHECK; every file ends byte-identical to the published one, and closing leaves no manifest, no
# temporary download and no staging folder behind. With a fourth argument, the publisher and the
# launcher run with LC_ALL set to it (C: an environment whose characters are not UTF-8); the files with
# Cyrillic and accented names arrive all the same.
set -euo pipefail
orvane=$1 publish=$2 shots=$3
[ -n "${4:-}" ] && export LC_ALL=$4
. "$(dirname "$0")/../support/xvfb_lib.sh"
mkdir -p "$shots"
xvfb_begin
on_fail() {
  screenshot "$shots/update-failed.png" 2>/dev/null
  cat "$work/orvane.log" >&2 2>/dev/null
}

# the up-to-date game, published
src=$work/src game=$work/game
mkdir -p "$src/system" "$src/new folder" "$src/maps" "$src/данные"
head -c 3000000 /dev/urandom >"$src/system/l2.exe"
printf 'version 2\n' >"$src/system/version.txt"
head -c 200000 /dev/urandom >"$src/new folder/fresh.dat"
printf 'unchanged\n' >"$src/maps/same.dat"
head -c 100000 /dev/urandom >"$src/данные/карта.dat"
printf 'café crème\n' >"$src/system/été.txt"
head -c 500000 /dev/urandom >"$src/maps/full.dat"
"$publish" build "$src" "$work/pub" --startup 'system' --startup 'new folder' --startup 'maps/same.dat' \
  --startup 'данные' >"$work/publish.log" 2>&1 || fail "orvane-publish: $(cat "$work/publish.log")"

# the player's outdated copy: changed, missing and up-to-date files
mkdir -p "$game/system" "$game/maps"
printf 'version 1\n' >"$game/system/version.txt"
printf 'old\n' >"$game/system/l2.exe"
printf 'unchanged\n' >"$game/maps/same.dat"
printf 'old\n' >"$game/maps/full.dat"

serve_folder "$work/pub"
cp "$orvane" "$game/orvane"
printf '[main]\r\nNewsUrl=http://127.0.0.1:1/\r\nUpdatesUrl=http://127.0.0.1:%s/\r\n' "$port" >"$game/updater.ini"
start_app ./orvane "$work/orvane.log" "$game"

same() { cmp -s "$src/$1" "$game/$1"; }
startup_done() {
  same system/l2.exe && same system/version.txt && same "new folder/fresh.dat" && same system/été.txt &&
    same данные/карта.dat
}
wait_for 60 startup_done || fail "the start-up files were not brought up to date"
same maps/full.dat && fail "a full-check file was updated at start"

wait_for 30 has_window || fail "no window"
locate
# FULL CHECK does nothing while the launch pass still runs: click again until the full check has
# brought maps/full.dat up to date
full_done() { same maps/full.dat; }
deadline=$(($(now_ms) + 60000))
until full_done; do
  [ "$(now_ms)" -lt "$deadline" ] || fail "the full check did not bring maps/full.dat up to date"
  press "${full_check_button[@]}"
  wait_for 2 full_done || true
done
# the picture once the pass has cleared its temporary files
leftover() { find "$game" -name '*.utmp' -o -name '.orvane-staging*' | head -n1; }
cleared() { [ -z "$(leftover)" ]; }
wait_for 10 cleared || fail "left behind after the full check: $(leftover)"
screenshot "$shots/updated.png"

press "${exit_button[@]}"
app_ended 30 || fail "still running 30 s after the exit button"
[ "$status" = 0 ] || fail "exit status $status"
[ ! -e "$game/updates.lst" ] || fail "updates.lst was not deleted at close"
cleared || fail "left behind: $(leftover)"
for f in system/l2.exe system/version.txt "new folder/fresh.dat" system/été.txt данные/карта.dat maps/same.dat \
  maps/full.dat; do
  same "$f" || fail "$f differs from the published file"
done
echo "updated: start-up files at start, maps/full.dat by the full check; closed with status 0"
echo "screenshot: $shots/updated.png"
