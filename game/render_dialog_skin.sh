#!/bin/sh
# Renders the options dialog's skin: a 24-bit PNG whose outline has hard edges, so that no blended pixel
# between the key colour and the body is left around the window's shape.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rsvg-convert -w 200 -h 250 -b none "$root/assets/src/dialog_skin.svg" -o "$tmp/skin.png"
convert "$tmp/skin.png" -channel A -threshold 50% +channel -background '#FF00FF' -alpha remove -alpha off \
  -define png:color-type=2 -define png:bit-depth=8 "PNG24:$root/assets/dialog_skin.png"
