#!/usr/bin/env bash
# fuzz/run.sh <fuzzer dir> <seconds per target> [target...]: runs each target from a copy of its seed
# corpus; a crash leaves its input in fuzz/findings/ and fails the run.
set -euo pipefail
dir=$1 seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=($(find "$dir" -maxdepth 1 -type f -executable -name "fuzz_*" -printf "%f\n" | sed "s/^fuzz_//" | sort))
work=$(mktemp -d "${TMPDIR:-/var/tmp}/orvane-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$here/findings"
status=0
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  # seeds, and every input that once found a fault
  for seeds in "$here/corpus/$t" "$here/regressions/$t"; do
    [ -d "$seeds" ] && cp -r "$seeds/." "$work/$t/"
  done
  echo "== $t (${seconds}s)"
  # a target's own sanitizer settings, one VAR=value a line (fuzz/options/<target>.env)
  env=()
  [ -f "$here/options/$t.env" ] && mapfile -t env < <(grep -v '^#' "$here/options/$t.env")
  if ! env "${env[@]}" "$dir/fuzz_$t" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$here/findings/$t-" "$work/$t" 2>"$work/$t.log"; then
    status=1
    tail -30 "$work/$t.log"
  fi
  grep -E '^stat::number_of_executed_units|^Done|^#[0-9]+ *DONE' "$work/$t.log" | tail -2 || true
done
exit $status
