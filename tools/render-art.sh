#!/usr/bin/env bash
# Renders the drawings in assets/art/*.svg to the PNG files that the program
# loads: assets/images/ (icons, splash picture) and assets/smiles/. The PNGs
# are committed, so building the program never needs this script; run it
# after changing a drawing.
#
# Needs rsvg-convert (Debian package librsvg2-bin); the contact sheet also
# needs ImageMagick (convert, montage).
#
#   tools/render-art.sh                 re-render every PNG
#   tools/render-art.sh --sheet out.png re-render, then write a contact sheet
#                                       of every tile at four times its size
#                                       (status tiles at 32 and 16 px)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
art="$root/assets/art"
assets="$root/assets"
out="$assets/images"
sheet=""
if [[ "${1:-}" == "--sheet" ]]; then
  sheet="${2:?--sheet needs a file name}"
fi

command -v rsvg-convert >/dev/null || {
  echo "render-art.sh: rsvg-convert not found (install librsvg2-bin)" >&2
  exit 1
}

# output file (under assets/), source drawing, width, height (pixels)
renders=(
  "images/keyboard.png           keyboard.svg     16   16"
  "images/search.png             search.svg       16   16"
  "images/plus.png               plus.svg         16   16"
  "images/icon-info.png          icon-info.svg    16   16"
  "images/icon-dtmf.png          icon-dtmf.svg    16   16"
  "images/red_star.png           red_star.svg     32   32"
  "images/yellow_star.png        yellow_star.svg  32   32"
  "images/red_star_small.png     red_star.svg     16   16"
  "images/yellow_star_small.png  yellow_star.svg  16   16"
  "images/video_small.png        video_small.svg  16   16"
  "images/video_big.png          video_big.svg    64   64"
  "images/rows.png               rows.svg         48   16"
  "images/hotkeys.png            hotkeys.svg      192  16"
  "images/dtmf.png               dtmf.svg         1152 40"
  "images/calling.png            calling.svg      64   256"
  "images/rockets.png            rockets.svg      64   320"
  "images/balloons.png           balloons.svg     48   144"
  "images/file-types.png         file-types.svg   16   48"
  "images/misc.png               misc.svg         16   160"
  "images/status.png             status.svg       32   1792"
  "images/zelvo.png              zelvo.svg        192  160"
  "smiles/smiles.png             smiles.svg       64   64"
)

for line in "${renders[@]}"; do
  read -r png svg w h <<<"$line"
  # lib.svg is referenced relative to the drawing, so render from its folder.
  mkdir -p "$(dirname "$assets/$png")"
  (cd "$art" && rsvg-convert --width "$w" --height "$h" --format png "$svg" --output "$assets/$png")
done
echo "rendered ${#renders[@]} files under assets/"

[[ -z "$sheet" ]] && exit 0

command -v montage >/dev/null || {
  echo "render-art.sh: montage not found (install imagemagick)" >&2
  exit 1
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Cut a strip into its tiles: file, tile width, tile height.
tiles() {
  convert "$out/$1" -crop "$2x$3" +repage "$tmp/$(basename "$1" .png)-%03d.png"
}
tiles rows.png 16 16
tiles hotkeys.png 16 16
tiles misc.png 16 16
tiles file-types.png 16 16
tiles dtmf.png 48 40
tiles calling.png 64 64
tiles rockets.png 64 64
tiles balloons.png 48 48
tiles status.png 32 32
convert "$assets/smiles/smiles.png" -crop 16x16 +repage "$tmp/smiles-%03d.png"
# The program scales the status strip tile by tile to the small icon size.
convert "$out/status.png" -resize 50% -crop 16x16 +repage "$tmp/status16-%03d.png"
for f in keyboard search plus icon-info icon-dtmf red_star yellow_star red_star_small \
  yellow_star_small video_small video_big zelvo; do
  cp "$out/$f.png" "$tmp/whole-$f.png"
done
montage "$tmp"/*.png -filter point -resize 400% -tile 12x -geometry '+6+6' \
  -background '#D6D9E5' "$sheet"
echo "contact sheet: $sheet"
