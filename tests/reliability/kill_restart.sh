#!/usr/bin/env bash
# The real launcher killed with SIGKILL in the middle of an unpack, then started again: run under
# tests/support/xvfb_run.sh.   kill_restart.sh <orvane binary> <rounds>
# The kill must leave every game file whole (the old version), and the next start must bring the
# folder to the manifest's state and end normally at the exit button.
set -euo pipefail
binary=$1 rounds=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/xvfb_lib.sh"
xvfb_begin
on_fail() { tail -n 20 "$work"/app.log >&2 2>/dev/null; }

# PPMd unpacks slowly enough to be caught in the middle
python3 "$here/make_update_folder.py" "$work/versions" 12 PPMd
mkdir -p "$work/www"
serve_test_folder "$work/www" "$work/requests"

game=$work/game
mkdir -p "$game"
cp -r "$work/versions/a/." "$game/" && find "$game" -name '*.7z' -delete && rm "$game/updates.lst"
cp "$binary" "$game/orvane"
printf '[main]\nNewsUrl=http://127.0.0.1:1/news.html\nUpdatesUrl=http://127.0.0.1:%s/\n' "$port" >"$game/updater.ini"
files=(l2.ini system/big1.dat system/big2.dat)

asked_for_manifest() { grep -q updates.lst "$work/requests" 2>/dev/null; }
whole() { # <version>: every file is exactly that version
  for f in "${files[@]}"; do cmp -s "$game/$f" "$work/versions/$1/$f" || return 1; done
}

caught=0
for round in $(seq 1 "$rounds"); do
  old=$([ $((round % 2)) = 1 ] && echo a || echo b)
  new=$([ "$old" = a ] && echo b || echo a)
  rm -rf "$work/www/"* && cp -r "$work/versions/$new/." "$work/www/"
  start_app "$game/orvane" "$work/app.log"
  if [ "$round" = 1 ]; then
    # a launcher that asks for no manifest has no update to be killed in
    if ! wait_for 30 asked_for_manifest; then
      echo "SKIP: this launcher fetches no manifest, so it never unpacks"
      exit 77
    fi
  fi
  staged=""
  for _ in $(seq 1 3000); do
    if compgen -G "$game/system/*.new.utmp" >/dev/null; then staged=yes; break; fi
    kill -0 "$app" 2>/dev/null || fail "round $round: the launcher ended by itself"
    sleep 0.005
  done
  kill -9 "$app"
  wait "$app" 2>/dev/null || true
  app=""
  if [ -n "$staged" ]; then
    caught=$((caught + 1))
    # killed in the middle: each file is one version or the other, never a cut
    for f in "${files[@]}"; do
      cmp -s "$game/$f" "$work/versions/a/$f" || cmp -s "$game/$f" "$work/versions/b/$f" ||
        fail "round $round: $f is cut after the kill"
    done
  fi

  start_app "$game/orvane" "$work/app.log"
  ok=""
  for _ in $(seq 1 600); do
    whole "$new" && { ok=yes; break; }
    kill -0 "$app" 2>/dev/null || fail "round $round: the restarted launcher ended by itself"
    sleep 0.1
  done
  [ -n "$ok" ] || fail "round $round: the restart did not bring the files to version $new"
  # the files match: whatever the pass still does, the exit button ends the program normally
  settled_window
  locate
  press "${exit_button[@]}"
  app_ended 10 || fail "round $round: still running 10 s after the exit button"
  [ "$status" = 0 ] || fail "round $round: exit status '${status}' after the restart"
  if compgen -G "$game/system/*.utmp" >/dev/null; then fail "round $round: a working file is left"; fi
done
echo "$rounds rounds: killed during an unpack in $caught, every restart repaired the folder"
[ "$caught" -gt 0 ] || fail "the kill never fell inside an unpack"
