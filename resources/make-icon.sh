#!/usr/bin/env bash
# Draws the program icon and writes resources/tivara-kelm.ico with the seven sizes Windows asks for
# (16, 20, 24, 32, 48, 64 and 256 pixels; the 256-pixel image is stored PNG-compressed).
# The emblem: a deep blue rounded square holding a white photo print with a sun and two hills.
# Drawn once at 1024 pixels and scaled down, so every size shows the same picture. The build does
# not run this script; run it by hand after changing the artwork and commit the icon.
# Reproducible: no time stamps or other varying chunks go into the PNG images.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/tivara-kelm.ico}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

master=$work/master.png
png_flags=(-define png:exclude-chunks=date,time,tIME,tEXt,zTXt,iTXt -strip)

# Background: rounded square with a vertical gradient, a soft inner highlight at the top.
convert -size 1024x1024 xc:none \
  \( -size 960x960 gradient:'#2f5fa8-#173369' \) -geometry +32+32 -composite \
  \( -size 1024x1024 xc:black -fill white -draw 'roundrectangle 32,32 991,991 200,200' \) \
  -alpha off -compose CopyOpacity -composite -compose Over \
  "${png_flags[@]}" "$work/back.png"

# The print: a white card, slightly turned, with a wider bottom margin like an instant photo;
# inside, a sky, a sun and two hills.
convert -size 600x700 xc:none \
  -fill '#0d1f40' -draw 'roundrectangle 6,10 599,699 28,28' -blur 0x10 \
  -fill white -draw 'roundrectangle 0,0 590,690 28,28' \
  \( -size 490x440 gradient:'#8fd3ff-#dff3ff' \
     -fill '#ffb703' -draw 'circle 350,120 350,60' \
     -fill '#2a9d8f' -draw 'polygon -40,440 150,190 340,440' \
     -fill '#1d7a6f' -draw 'polygon 160,440 340,250 530,440' \
  \) -geometry +50+50 -composite \
  -background none -rotate -8 \
  "${png_flags[@]}" "$work/print.png"

convert "$work/back.png" "$work/print.png" -gravity center -geometry +0+10 -composite \
  "${png_flags[@]}" "$master"

sizes=(16 20 24 32 48 64 256)
frames=()
for s in "${sizes[@]}"; do
  # Small sizes get a little sharpening so the print's edge stays visible.
  sharpen=()
  ((s <= 48)) && sharpen=(-unsharp 0x0.6+0.8+0)
  convert "$master" -filter Lanczos -resize "${s}x${s}" "${sharpen[@]}" \
    "${png_flags[@]}" "PNG32:$work/icon-$s.png"
  frames+=("$work/icon-$s.png")
done

convert "${frames[@]}" "${png_flags[@]}" "$out"
echo "wrote $out"
