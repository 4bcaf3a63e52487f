#!/usr/bin/env bash
# Download throughput over 127.0.0.1: DownloadFile on a worker thread against `curl -s -o` of the same
# URL to the same disk, in the same run.
#   bench/download.sh <build dir> [size in MiB, default 1024]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: bench/download.sh <build dir> [MiB]}
mib=${2:-1024}
program="$build/bench/bench_download"
[ -x "$program" ] || { echo "build $program first" >&2; exit 1; }

work=$(mktemp -d "$build/download-bench.XXXXXX")
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/served" "$work/out"
head -c "$((mib * 1048576))" /dev/urandom >"$work/served/big.bin"
python=/usr/bin/python3
[ -x "$python" ] || python=python3
coproc SERVER { exec "$python" "$root/tests/support/http_server.py" "$work/served"; }
server_pid=$SERVER_PID
read -r port <&"${SERVER[0]}"
url="http://127.0.0.1:$port/big.bin"
export no_proxy=127.0.0.1 NO_PROXY=127.0.0.1

sync
for round in 1 2; do
  rm -f "$work/out/"*
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/curl.rss" curl -s -o "$work/out/curl.bin" "$url"
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v b="$((mib * 1048576))" -v r="$(cat "$work/curl.rss")" 'BEGIN {
    printf "curl -s -o (round %d):  %d bytes in %.3f s = %.1f MiB/s; peak resident memory %d KiB\n", '"$round"', b, e - s, b / (e - s) / 1048576, r }'
  rm -f "$work/out/"*
  /usr/bin/time -f '%M' -o "$work/ours.rss" "$program" "$url" "$work/out/ours.bin"
  echo "  (process peak resident memory $(cat "$work/ours.rss") KiB)"
done
