#!/usr/bin/env bash
# Runs every benchmark program of a release build: bench/run.sh <release build dir>
set -euo pipefail
build=${1:?usage: bench/run.sh <release build dir>}
work=$(mktemp -d "${TMPDIR:-/var/tmp}/orvane-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export ORVANE_BENCH_DIR="$work"
status=0
for program in "$build"/bench/bench_*; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" || status=1
done
# the window's start-up, measured from outside on a virtual X server
if [ -x "$build/bin/orvane" ]; then
  echo "== window start-up"
  "$(dirname "$0")/window_startup.sh" "$build/bin/orvane" 3 || status=1
fi
exit $status
