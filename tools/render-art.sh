#!/usr/bin/env bash
# Renders the icon sources in assets/art/*.svg to the PNG files that the
# program loads from assets/images/. The PNGs are committed, so building the
# program never needs this script; run it after changing a drawing.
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
out="$root/assets/images"
sheet=""
if [[ "${1:-}" == "--sheet" ]]; then
  sheet="${2:?--sheet needs a file name}"
fi

command -v rsvg-convert >/dev/null || {
  echo "render-art.sh: rsvg-convert not found (install librsvg2-bin)" >&2
  exit 1
}
mkdir -p "$out"

# output file, source drawing, width, height (pixels)
renders=(
  "keyboard.png         keyboard.svg     16   16"
  "search.png           search.svg       16   16"
  "plus.png             plus.svg         16   16"
  "icon-info.png        icon-info.svg    16   16"
  "icon-dtmf.png        icon-dtmf.svg    16   16"
  "red_star.png         red_star.svg     32   32"
  "yellow_star.png      yellow_star.svg  32   32"
  "red_star_small.png   red_star.svg     16   16"
  "yellow_star_small.png yellow_star.svg 16   16"
  "video_small.png      video_small.svg  16   16"
  "video_big.png        video_big.svg    64   64"
  "rows.png             rows.svg         48   16"
  "hotkeys.png          hotkeys.svg      192  16"
  "dtmf.png             dtmf.svg         1152 40"
  "calling.png          calling.svg      64   256"
  "rockets.png          rockets.svg      64   320"
  "balloons.png         balloons.svg     48   144"
  "file-types.png       file-types.svg   16   48"
  "misc.png             misc.svg         16   160"
  "status.png           status.svg       32   1792"
)

for line in "${renders[@]}"; do
  read -r png svg w h <<<"$line"
  # lib.svg is referenced relative to the drawing, so render from its folder.
  (cd "$art" && rsvg-convert --width "$w" --height "$h" --format png "$svg" --output "$out/$png")
done
echo "rendered ${#renders[@]} files into assets/images/"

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
# The program scales the status strip tile by tile to the small icon size.
convert "$out/status.png" -resize 50% -crop 16x16 +repage "$tmp/status16-%03d.png"
for f in keyboard search plus icon-info icon-dtmf red_star yellow_star red_star_small \
  yellow_star_small video_small video_big; do
  cp "$out/$f.png" "$tmp/whole-$f.png"
done
montage "$tmp"/*.png -filter point -resize 400% -tile 12x -geometry '+6+6' \
  -background '#D6D9E5' "$sheet"
echo "contact sheet: $sheet"
