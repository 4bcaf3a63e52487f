#!/usr/bin/env bash
# The real launcher closed at random moments: run under tests/support/xvfb_run.sh.
#   close_stress.sh <orvane binary> <iterations> [seed]
# Each run starts the launcher on one game folder whose server flips between two versions of its files
# and clicks the exit button at a random moment, one kind of moment after the other:
#   random    a random time after the window settled: before, during or after the manifest, a download
#             or an unpack (every third such run trickles the bytes)
#   paused    the downloads paused with the Pause button, a random time after the first one began
#   blocked   an archive download that the server stopped sending (16 bytes, then nothing)
#   check     a full check of a second game folder whose four 96 MiB files are read in ranges on
#             several threads (from the disk: they are dropped from the page cache first), a random
#             time within 80 ms after its button was pressed; the check lasts about that long
# Every close must end the program within 2 seconds with status 0, and every game file must be whole:
# one version or the other, never a mix or a cut; the large files of the full check stay as they were.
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

# the full check's folder: up to date, so the check reads its large files and changes nothing
large=$work/large
mkdir -p "$large/system"
cp "$binary" "$large/orvane"
python3 - "$large" "$work/large.lst" <<'PY'
import os, random, sys, zlib
root, manifest = sys.argv[1], sys.argv[2]
entries = []
for n in range(4):
    rel = "system/large%d.dat" % n
    crc, size, rng = 0, 0, random.Random(n)
    with open(os.path.join(root, rel), "wb") as f:
        for _ in range(96):
            block = rng.randbytes(1 << 20)
            f.write(block)
            crc, size = zlib.crc32(block, crc), size + len(block)
    entries.append("%s|%d|%d|n" % (rel.replace("/", "\\"), crc, size))
with open(manifest, "w") as f:
    f.write("[files]\nfcount=%d\n" % len(entries) + "".join("F%d=%s\n" % (i + 1, e) for i, e in enumerate(entries)))
PY
large_sums=$(cd "$large" && cksum system/large*.dat)

# ranges of one file are being read: the hashing threads of the full check are there
reading_ranges() { grep -qx orvane-crc-part /proc/"$app"/task/*/comm 2>/dev/null; }
downloading() { compgen -G "$game/*.utmp" >/dev/null || compgen -G "$game/system/*.utmp" >/dev/null; }
# the run log of the launcher started last says its launch pass has ended
launch_pass_ended() {
  local log
  log=$(ls -t "$XDG_STATE_HOME"/orvane/*.log 2>/dev/null | head -n1)
  [ -n "$log" ] && grep -q "^.*launch pass: ends" "$log"
}
# the files' pages dropped from the page cache, so that the next reading comes from the disk
uncache() {
  python3 -c 'import os, sys
for path in sys.argv[1:]:
    fd = os.open(path, os.O_RDONLY)
    os.fsync(fd)
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    os.close(fd)' "$@"
}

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
kinds=(random paused blocked check)
random_ms() { # sleeps up to <ms> milliseconds
  local ms=$((RANDOM % ($1 + 1)))
  sleep "$(printf '%d.%03d' $((ms / 1000)) $((ms % 1000)))"
}
runs=0 random_runs=0 # of the kinds that update the first folder, and of the random kind
for i in $(seq 1 "$iterations"); do
  kind=${kinds[$(((i - 1) % ${#kinds[@]}))]}
  # each run on the first folder serves the other version than the run before it
  [ "$kind" != check ] && runs=$((runs + 1))
  version=$([ $((runs % 2)) = 1 ] && echo b || echo a)
  rm -rf "$work/www/"* && cp -r "$work/versions/$version/." "$work/www/"
  mkdir -p "$work/www/large" && cp "$work/large.lst" "$work/www/large/updates.lst"
  url="http://127.0.0.1:$port/"
  folder=$game
  case $kind in
    # every third such run trickles the bytes, so closes also land inside slow transfers
    random)
      random_runs=$((random_runs + 1))
      [ $((random_runs % 3)) = 0 ] && url="http://127.0.0.1:$port/drip/25600/"
      ;;
    paused) url="http://127.0.0.1:$port/drip/102400/" ;;
    blocked) url="http://127.0.0.1:$port/a/stall/" ;;
    check) url="http://127.0.0.1:$port/large/" folder=$large ;;
  esac
  printf '[main]\nNewsUrl=http://127.0.0.1:1/news.html\nUpdatesUrl=%s\n' "$url" >"$folder/updater.ini"

  start_app "$folder/orvane" "$work/app.log"
  settled_window
  locate
  case $kind in
    random)
      sleep "$(printf '0.%03d' $((RANDOM % 1000)))"
      [ $((RANDOM % 2)) = 0 ] && sleep "$((RANDOM % 3))"
      p=$(phase)
      ;;
    paused)
      p=idle
      if wait_for 10 downloading; then
        sleep "0.$((RANDOM % 10))"
        press 100 513 # the Pause button's middle, whatever the width of its word
        random_ms 1500
        p=paused
      fi
      ;;
    blocked)
      p=idle
      wait_for 10 downloading && random_ms 1000 && p=blocked
      ;;
    check)
      # the launch pass has nothing to do here; the full check reads every large file
      wait_for 10 launch_pass_ended || fail "the launch pass did not end"
      uncache "$large"/system/large*.dat
      press "${full_check_button[@]}"
      random_ms 80
      p=check
      reading_ranges && p=check-ranges
      ;;
  esac
  seen[$p]=$((${seen[$p]:-0} + 1))
  start=$(now_ms)
  press "${exit_button[@]}"
  app_ended 10 || fail "run $i ($p): still running 10 s after the exit button"
  took=$(($(now_ms) - start))
  [ "$status" = 0 ] || fail "run $i ($p): exit status $status"
  [ "$took" -le 2000 ] || fail "run $i ($p): took ${took} ms to end"
  [ "$took" -gt "$slowest" ] && slowest=$took
  [ ! -e "$folder/updates.lst" ] || fail "run $i ($p): updates.lst left behind"
  ! compgen -G "$game/system/.orvane-staging-*" >/dev/null || fail "run $i ($p): a staging folder left behind"
  for f in "${files[@]}"; do
    cmp -s "$game/$f" "$work/versions/a/$f" || cmp -s "$game/$f" "$work/versions/b/$f" ||
      fail "run $i ($p): $f is neither version"
  done
  if [ "$kind" = check ]; then
    [ "$(cd "$large" && cksum system/large*.dat)" = "$large_sums" ] || fail "run $i ($p): a large file changed"
  fi
done
summary=""
for p in "${!seen[@]}"; do summary+="$p=${seen[$p]} "; done
echo "$iterations closes, all ended with status 0 within 2 s (slowest ${slowest} ms); phases: $summary"
