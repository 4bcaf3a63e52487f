#!/usr/bin/env bash
# Times `orvane-publish build` of a generated game tree against packing the same files one after the
# other with `7zz a` (LZMA2, same level), then a second build with nothing changed.
# Usage: bench/publish.sh [orvane-publish binary] [size in MB, default 300]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build-release/bin/orvane-publish}
mb=${2:-300}
level=${LEVEL:-6}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# a mix of sizes and compressibility, like a game folder: a few large packs, many small files
game=$work/game
mkdir -p "$game/system" "$game/maps" "$game/textures"
python3 - "$game" "$mb" <<'PY'
import os, random, sys
root, mb = sys.argv[1], int(sys.argv[2])
rnd = random.Random(7)
total = mb * 1024 * 1024
words = [bytes(rnd.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rnd.randint(2, 9))) for _ in range(2000)]
def text(n):
    out = bytearray()
    while len(out) < n:
        out += rnd.choice(words) + b" "
    return bytes(out[:n])
written, i = 0, 0
while written < total:
    i += 1
    kind = i % 10
    size = 40 * 1024 * 1024 if kind == 0 else rnd.randint(64 * 1024, 3 * 1024 * 1024)
    size = min(size, total - written)
    folder = ("maps", "textures", "system")[i % 3]
    data = os.urandom(size // 2) + text(size - size // 2)  # half incompressible, half text
    with open(os.path.join(root, folder, f"file{i:04d}.dat"), "wb") as f:
        f.write(data)
    written += size
PY
files=$(find "$game" -type f | wc -l)
echo "tree: $files files, $(du -sm "$game" | cut -f1) MB; cores: $(nproc); level $level"

TIMEFORMAT="%R s wall, %U s user, %S s sys"
echo "orvane-publish build:"
time "$bin" build "$game" "$work/out" --level "$level" --startup 'system/*' > /dev/null
echo "orvane-publish build again, nothing changed:"
time "$bin" build "$game" "$work/out" --level "$level" --startup 'system/*' > /dev/null
touch "$game/maps/file0003.dat" && echo x >> "$game/maps/file0003.dat"
echo "orvane-publish build again, one file changed:"
time "$bin" build "$game" "$work/out" --level "$level" --startup 'system/*' > /dev/null

pack_each() { # extra 7zz switches
  rm -rf "$work/seq" && mkdir -p "$work/seq"
  (cd "$game" && find . -type f | sort | while read -r f; do
    7zz a -t7z -m0=lzma2 -mx="$level" "$@" "$work/seq/$(echo "$f" | tr / _).7z" "$f" > /dev/null
  done)
}
echo "7zz a, one file after the other (7zz's own threads):"
time pack_each
if [ "${SINGLE:-0}" = 1 ]; then
  echo "7zz a, one file after the other, one thread (-mmt=1):"
  time pack_each -mmt=1
fi
echo "sizes: orvane-publish $(du -sk "$work/out" | cut -f1) KB, 7zz $(du -sk "$work/seq" | cut -f1) KB"
