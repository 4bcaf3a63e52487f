#!/usr/bin/env bash
# The real launcher killed with SIGKILL while it continues a download, or while it rebuilds a file
# from a patch, then started again: run under tests/support/xvfb_run.sh.
#   kill_transfer.sh <orvane binary> <orvane-publish binary> download|patch
# download: the archive of a large start-up file comes slowly; the launcher is killed once part of it
#   is on disk, then again while the next start continues it, and each start asks only for the rest
#   (its Range starts where the part on disk ends).
# patch: the folder holds the previous version of a large file and the update folder a patch to the
#   new one; the launcher is killed while the file is rebuilt, and the next start fetches neither the
#   patch (already whole on disk) nor the archive.
# Either way the kill leaves the game file whole (old version or none), and the next start brings the
# folder to the published state and ends normally at the exit button, with no working file left.
set -euo pipefail
orvane=$1 publish=$2 mode=$3
. "$(dirname "$0")/../support/xvfb_lib.sh"
xvfb_begin
on_fail() {
  tail -n 20 "$work/app.log" >&2 2>/dev/null
  tail -n 20 "$work/requests" >&2 2>/dev/null
}

src=$work/src game=$work/game www=$work/www
mkdir -p "$src/system" "$game/system" "$www"
big=system/big.dat
# random bytes: the archive is as large as the file, and the file is slow to rebuild
head -c $((48 << 20)) /dev/urandom >"$src/$big"
printf 'version 2\n' >"$src/system/version.txt"
publish() { "$publish" build "$1" "$www" --startup 'system' --level 1 --patch-level 3 -q || fail "orvane-publish failed"; }

if [ "$mode" = patch ]; then
  # the player has the previous release; the new one changes a few places of the large file
  printf 'version 1\n' >"$src/system/version.txt"
  publish "$src"
  mkdir -p "$work/v1/system"
  cp "$src/$big" "$src/system/version.txt" "$work/v1/system/"
  for offset in 1 9 17 33 41; do
    head -c 4096 /dev/urandom | dd of="$src/$big" bs=1M seek="$offset" conv=notrunc status=none
  done
  printf 'version 2\n' >"$src/system/version.txt"
fi
publish "$src"
patch_file=$(sed -n 's/^P[0-9]*=[^|]*|[^|]*|[^|]*|[^|]*|//p' "$www/updates.lst" | tr -d '\r' | head -n1)
[ "$mode" = download ] || [ -n "$patch_file" ] || fail "the publisher made no patch"

# the server logs each request and, once answered, the content bytes it sent for it
sent_log=$work/sent
/usr/bin/python3 "$support_dir/http_server.py" "$www" --log "$work/requests" --sent "$sent_log" \
  >"$work/port" 2>"$work/server.log" &
server=$!
wait_for 10 test_server_announced || fail "the update server did not start"
# download: 8 MB/s, so the archive takes six seconds to come
base=http://127.0.0.1:$port/
[ "$mode" = download ] && base=${base}slow/8000000/
cp "$orvane" "$game/orvane"
printf '[main]\nNewsUrl=http://127.0.0.1:1/\nUpdatesUrl=%s\n' "$base" >"$game/updater.ini"

partial=$game/$big.utmp
staged=$game/$big.new.utmp
# the server ends a killed launcher's answers once it notices; after that, what it logs is the next
# start's
lines() { if [ -e "$1" ]; then wc -l <"$1"; else echo 0; fi; }
answers_ended() { [ "$(lines "$sent_log")" = "$(lines "$work/requests")" ]; }
requests_before=0 sent_before=0
next_start() {
  wait_for 10 answers_ended || fail "the server still answers the killed launcher"
  requests_before=$(lines "$work/requests")
  sent_before=$(lines "$sent_log")
  start_app "$game/orvane" "$work/app.log"
}
killed() {
  kill -9 "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
}
# the Range of the first request for the archive since the last start
# (a launcher that reads immutable objects asks for the archive under its SHA-256)
archive_sha=$(sha256sum "$www/system/big.dat.7z" | cut -d' ' -f1)
archive_path="/${base#http://127.0.0.1:$port/}objects/${archive_sha:0:2}/$archive_sha.7z"
range_asked() {
  tail -n +$((requests_before + 1)) "$work/requests" | awk -F'\t' -v p="$archive_path" '$1 == p { print $3; exit }'
}
part_of() { [ "$(stat -c %s "$partial" 2>/dev/null || echo 0)" -ge $(($1 << 20)) ]; }

if [ "$mode" = download ]; then
  # killed twice: during the first transfer, and during the one that continues it
  left=0
  for at in 8 24; do
    next_start
    wait_for 60 part_of "$at" || fail "the archive's part never reached $at MiB"
    killed
    [ ! -e "$game/$big" ] || fail "$big exists before its archive was whole"
    if [ "$left" -gt 0 ]; then
      [ "$(range_asked)" = "bytes=$left-" ] || fail "the second start asked with Range '$(range_asked)', not from byte $left"
    fi
    left=$(stat -c %s "$partial")
  done
else
  caught=""
  for attempt in 1 2 3; do
    # the player's previous release
    rm -f "$game"/system/*
    cp "$work/v1/system/"* "$game/system/"
    next_start
    # the rebuild is short: look for its output as often as the shell can
    for _ in $(seq 1 100000); do
      if [ -e "$staged" ]; then caught=yes; break; fi
      kill -0 "$app" 2>/dev/null || break
    done
    killed
    [ -n "$caught" ] && break
    echo "attempt $attempt: the kill did not fall inside the rebuild; again"
  done
  [ -n "$caught" ] || fail "the kill never fell inside the rebuild"
  cmp -s "$game/$big" "$work/v1/$big" || fail "$big is not the previous version after the kill"
fi

next_start
done_() { cmp -s "$game/$big" "$src/$big" && cmp -s "$game/system/version.txt" "$src/system/version.txt"; }
wait_for 60 done_ || fail "the restart did not bring the folder to the published state"
settled_window
locate
press "${exit_button[@]}"
app_ended 10 || fail "still running 10 s after the exit button"
[ "$status" = 0 ] || fail "exit status '$status' after the restart"
if compgen -G "$game/system/*.utmp" >/dev/null; then fail "a working file is left: $(ls "$game/system")"; fi

after_sent=$(tail -n +$((sent_before + 1)) "$sent_log")
sent_for() { printf '%s\n' "$after_sent" | awk -F'\t' -v p="$1" '$1 == p { n += $2 } END { print n + 0 }'; }
if [ "$mode" = download ]; then
  size=$(stat -c %s "$www/$big.7z")
  [ "$(range_asked)" = "bytes=$left-" ] || fail "the last start asked with Range '$(range_asked)', not from byte $left"
  [ "$(sent_for "$archive_path")" = $((size - left)) ] ||
    fail "the last start was sent $(sent_for "$archive_path") bytes of the archive, not the $((size - left)) it lacked"
  echo "killed twice, the last time with $left of $size archive bytes on disk; each start asked for the rest only"
else
  [ "$(sent_for "/$patch_file")" = 0 ] || fail "the restart fetched the patch again ($(sent_for "/$patch_file") bytes)"
  [ -z "$(range_asked)" ] || fail "the restart fetched the archive"
  echo "killed while rebuilding $big from $patch_file; the restart rebuilt it without fetching anything again"
fi
