#!/usr/bin/env bash
# Renders the SVG sources in src/ into the PNG pictures the program compiles in.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert.
#   skin.png   800x599, 24-bit; outside the outline exactly #00FF00 and every other pixel clearly not:
#              the outline is cut hard at half coverage, so no blend of green leaks into the edge
#   buttons    24-bit, exactly their own size
#   icon.png   256x256 with transparency (the desktop entry's icon)
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

python3 src/buttons.py

# skin: flatten the drawing over a dark ground, then key everything under half coverage
rsvg-convert -w 800 -h 599 src/skin.svg -o "$tmp/skin.png"
convert "$tmp/skin.png" -alpha extract -threshold 50% "$tmp/mask.png"
convert "$tmp/skin.png" -background '#0d1118' -alpha remove -alpha off "$tmp/flat.png"
convert "$tmp/flat.png" "$tmp/mask.png" -alpha off -compose CopyOpacity -composite \
  -background '#00FF00' -compose Over -alpha remove -alpha off -type TrueColor PNG24:skin.png

for svg in src/*_*.svg; do
  name=$(basename "$svg" .svg)
  size=$(sed -n 's/.*width="\([0-9]*\)" height="\([0-9]*\)".*/\1x\2/p' "$svg" | head -n1)
  rsvg-convert -w "${size%x*}" -h "${size#*x}" "$svg" -o "$tmp/$name.png"
  convert "$tmp/$name.png" -background '#0d1118' -alpha remove -alpha off -type TrueColor "PNG24:$name.png"
done

rsvg-convert -w 256 -h 256 src/icon.svg -o icon.png

# the key colour must appear only where the outline cuts: count the keyed pixels for a quick look
echo "skin: $(convert skin.png -fill black +opaque '#00FF00' -fill white -opaque '#00FF00' -format '%[fx:mean*w*h]' info:) keyed pixels"
