#!/usr/bin/env bash
# The real launcher closed at random moments: run under tests/support/xvfb_run.sh.
#   close_stress.sh <orvane binary> <iterations> [seed]
# Each run starts the launcher on one game folder whose server flips between two versions of its files,
# waits a random time (so the close falls before, during or after the manifest, a download or an
# unpack), and clicks the exit button. Every close must end the program within 2 seconds with status
# 0, and every game file must be whole: one version or the other, never a mix or a cut.
set -euo pipefail
binary=$1 iterations=$2 seed=${3:-$$}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/xvfb_lib.sh"
RANDOM=$seed
echo "seed $seed (close_stress.sh <binary> $iterations $seed repeats this run)"
xvfb_begin
on_fail() { tail -n 20 "$work"/app.log >&2 2>/dev/null; }

python3 "$here/make_update_folder.py" "$work/versions" 3
mkdir -p "$work/www"
serve_test_folder "$work/www"

game=$work/game
mkdir -p "$game"
cp -r "$work/versions/a/." "$game/" && find "$game" -name '*.7z' -delete && rm "$game/updates.lst"
cp "$binary" "$game/orvane"
files=(l2.ini system/big1.dat system/big2.dat)

# what the folder shows just before the click
phase() {
  if compgen -G "$game/system/.orvane-staging-*" >/dev/null || compgen -G "$game/.orvane-staging-*" >/dev/null; then
    echo unpack
  elif [ ! -e "$game/updates.lst" ]; then echo manifest
  elif compgen -G "$game/*.utmp" >/dev/null || compgen -G "$game/system/*.utmp" >/dev/null; then echo download
  else echo idle; fi
}

declare -A seen=()
slowest=0
for i in $(seq 1 "$iterations"); do
  version=$([ $((i % 2)) = 1 ] && echo b || echo a)
  rm -rf "$work/www/"* && cp -r "$work/versions/$version/." "$work/www/"
  # every third run trickles the bytes, so closes also land inside slow transfers
  url="http://127.0.0.1:$port/"
  [ $((i % 3)) = 0 ] && url="http://127.0.0.1:$port/drip/25600/"
  printf '[main]\nNewsUrl=http://127.0.0.1:1/news.html\nUpdatesUrl=%s\n' "$url" >"$game/updater.ini"

  start_app "$game/orvane" "$work/app.log"
  settled_window
  sleep "$(printf '0.%03d' $((RANDOM % 1000)))"
  [ $((RANDOM % 2)) = 0 ] && sleep "$((RANDOM % 3))"
  p=$(phase)
  seen[$p]=$((${seen[$p]:-0} + 1))
  locate
  start=$(now_ms)
  press "${exit_button[@]}"
  app_ended 10 || fail "run $i ($p): still running 10 s after the exit button"
  took=$(($(now_ms) - start))
  [ "$status" = 0 ] || fail "run $i ($p): exit status $status"
  [ "$took" -le 2000 ] || fail "run $i ($p): took ${took} ms to end"
  [ "$took" -gt "$slowest" ] && slowest=$took
  [ ! -e "$game/updates.lst" ] || fail "run $i ($p): updates.lst left behind"
  ! compgen -G "$game/system/.orvane-staging-*" >/dev/null || fail "run $i ($p): a staging folder left behind"
  for f in "${files[@]}"; do
    cmp -s "$game/$f" "$work/versions/a/$f" || cmp -s "$game/$f" "$work/versions/b/$f" ||
      fail "run $i ($p): $f is neither version"
  done
done
summary=""
for p in "${!seen[@]}"; do summary+="$p=${seen[$p]} "; done
echo "$iterations closes, all ended with status 0 within 2 s (slowest ${slowest} ms); phases: $summary"
