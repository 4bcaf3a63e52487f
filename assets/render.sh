#!/usr/bin/env bash
# Renders the SVG sources in src/ into the PNG pictures the program compiles in, each at 1x and at 2x
# (name@2x.png, twice the size), which the program picks on high-density screens.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert.
#   skin.png   800x599, 24-bit; outside the outline exactly #00FF00 and every other pixel clearly not:
#              the outline is cut hard at half coverage, so no blend of green leaks into the edge.
#              skin@2x.png is keyed by the 1x outline doubled, so the window's shape (made from the 1x
#              picture) never shows a keyed pixel of the 2x one.
#   dialog_skin.png  200x250, keyed #FF00FF the same way
#   buttons    24-bit, exactly their own size
#   icon.png   256x256 with transparency (the desktop entry's icon)
# The pictures with words are rendered again in Russian into ru/ (the words of the buttons are in
# src/buttons.py, those of the skins below); the program picks them for a Russian locale.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# skin <svg> <width> <height> <key colour> <ground> <out name>: flatten the drawing over a dark ground,
# key everything under half coverage at 1x, and key the 2x picture by the 1x outline scaled up
skin() {
  local svg=$1 w=$2 h=$3 key=$4 ground=$5 out=$6
  local work=$tmp/${out//\//_}
  rsvg-convert -w "$w" -h "$h" "$svg" -o "$work.png"
  convert "$work.png" -alpha extract -threshold 50% "$work-mask.png"
  rsvg-convert -w $((w * 2)) -h $((h * 2)) "$svg" -o "$work-2x.png"
  convert "$work-mask.png" -filter point -resize 200% "$work-mask-2x.png"
  for scale in 1x 2x; do
    local picture=$work.png mask=$work-mask.png target=$out.png
    if [ "$scale" = 2x ]; then
      picture=$work-2x.png mask=$work-mask-2x.png target=$out@2x.png
    fi
    convert "$picture" -background "$ground" -alpha remove -alpha off "$tmp/flat.png"
    convert "$tmp/flat.png" "$mask" -alpha off -compose CopyOpacity -composite \
      -background "$key" -compose Over -alpha remove -alpha off -type TrueColor "PNG24:$target"
  done
}

# pictures <folder of SVG sources> <skin source> <dialog skin source> <folder to write to>
pictures() {
  local from=$1 out=$4
  skin "$2" 800 599 '#00FF00' '#0d1118' "$out/skin"
  skin "$3" 200 250 '#FF00FF' '#0d1118' "$out/dialog_skin"
  for svg in "$from"/*_*.svg; do
    name=$(basename "$svg" .svg)
    [ "$name" = dialog_skin ] && continue
    size=$(sed -n 's/.*width="\([0-9]*\)" height="\([0-9]*\)".*/\1x\2/p' "$svg" | head -n1)
    w=${size%x*} h=${size#*x}
    rsvg-convert -w "$w" -h "$h" "$svg" -o "$tmp/$name.png"
    convert "$tmp/$name.png" -background '#0d1118' -alpha remove -alpha off -type TrueColor "PNG24:$out/$name.png"
    rsvg-convert -w $((w * 2)) -h $((h * 2)) "$svg" -o "$tmp/$name@2x.png"
    convert "$tmp/$name@2x.png" -background '#0d1118' -alpha remove -alpha off -type TrueColor "PNG24:$out/$name@2x.png"
  done
}

python3 src/buttons.py
pictures src src/skin.svg src/dialog_skin.svg .
# the Russian pictures: the skins' words here, the buttons' in src/buttons.py src/skin.svg src/dialog_skin.svg .
mkdir -p ru
sed -e 's/>Game launcher</>Программа запуска</' \
  -e 's/>Keep the game up to date before you play</>Обновляйте игру, прежде чем играть</' src/skin.svg >"$tmp/skin-ru.svg"
sed -e 's/>GAME OPTIONS</>НАСТРОЙКИ ИГРЫ</' src/dialog_skin.svg >"$tmp/dialog_skin-ru.svg"
pictures src/ru "$tmp/skin-ru.svg" "$tmp/dialog_skin-ru.svg" ru

# the 24-bit pictures stored again without row filters: smaller, and quicker to decode at start
python3 src/store_png.py ./*_*.png skin*.png ru/*.png

rsvg-convert -w 256 -h 256 src/icon.svg -o icon.png
rsvg-convert -w 512 -h 512 src/icon.svg -o icon@2x.png

# the key colour must appear only where the outline cuts: count the keyed pixels for a quick look
echo "skin: $(convert skin.png -fill black +opaque '#00FF00' -fill white -opaque '#00FF00' -format '%[fx:mean*w*h]' info:) keyed pixels"
