#!/usr/bin/env bash
# xvfb_run.sh <width>x<height>x<depth> <command...>: runs the command on a virtual X server of its own.
# The server picks a free display number itself and reports it once it accepts connections
# (-displayfd), so tests started side by side never race for a number or talk to each other's server.
set -euo pipefail
screen=$1
shift
dir=$(mktemp -d)
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
# the read ends with the number, or at once when the server ends without writing one
display=""
read -r -t 60 display <"$dir/display" || true
if [ -z "$display" ]; then
  echo "xvfb_run.sh: the virtual X server did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
set +e
DISPLAY=:$display "$@"
status=$?
set -e
exit "$status"
