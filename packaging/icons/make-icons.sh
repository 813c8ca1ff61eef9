#!/usr/bin/env bash
# Makes the hicolor theme's icons: the application icon, the document icon (the tile on a page)
# and the package icon (the tile on a box). The tile is the program's icon: shell/vqtts.ico holds
# its hand-made pictures up to 64 pixels, vqtts.svg here the same drawing as lines, for the larger
# sizes and the scalable icon. The results are kept in this folder; the window takes its icon
# from them too. Run it again after changing either source and look at the results.
#   packaging/icons/make-icons.sh   (needs ImageMagick's convert and librsvg's rsvg-convert;
#                                    CONVERT=... and RSVG=... name others)
set -euo pipefail
cd "$(dirname "$0")"
convert=${CONVERT:-convert}
rsvg=${RSVG:-rsvg-convert}
ico=../../shell/vqtts.ico
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No time stamps in the pictures: a run that changes nothing changes no file.
png="-define png:exclude-chunks=date,time"

mkdir -p hicolor/scalable/apps
cp vqtts.svg hicolor/scalable/apps/vqtts.svg
# The tile drawn for the page and the box, which are drawn at 256 pixels and scaled down, so
# every size has the same shapes.
tile=$work/tile-120.png
"$rsvg" -w 120 -h 120 vqtts.svg -o "$tile"
for size in 16 22 24 32 48 64 128 256; do
  out=hicolor/${size}x${size}
  mkdir -p "$out/apps" "$out/mimetypes"
  # The ICO's own picture where it has one of this size, its largest scaled down for the other
  # small sizes (crisper than the drawing there), the drawing for the large ones.
  case $size in
    16) "$convert" "$ico[3]" $png "$out/apps/vqtts.png" ;;
    32) "$convert" "$ico[2]" $png "$out/apps/vqtts.png" ;;
    48) "$convert" "$ico[1]" $png "$out/apps/vqtts.png" ;;
    64) "$convert" "$ico[0]" $png "$out/apps/vqtts.png" ;;
    22 | 24)
      "$convert" "$ico[0]" -filter Lanczos -resize "${size}x${size}" $png "$out/apps/vqtts.png" ;;
    *) "$rsvg" -w "$size" -h "$size" vqtts.svg -o "$out/apps/vqtts.png" ;;
  esac

  # Document: a white page with a folded corner, the tile on its lower half.
  "$convert" -size 256x256 xc:none \
    -fill white -stroke '#7a7a7a' -strokewidth 6 \
    -draw 'polygon 44,12 164,12 212,60 212,244 44,244' \
    -fill '#d8d8d8' -draw 'polygon 164,12 164,60 212,60' \
    -stroke '#b0b0b0' -strokewidth 8 -draw 'line 72,52 140,52' -draw 'line 72,80 184,80' \
    "$tile" -geometry +68+108 -composite \
    -filter Lanczos -resize "${size}x${size}" $png "$out/mimetypes/application-x-vqtts.png"
  # Package: a closed carton with its lid seam, the tile on its front.
  "$convert" -size 256x256 xc:none \
    -fill '#c8a064' -stroke '#7a5a2a' -strokewidth 6 \
    -draw 'polygon 16,64 128,24 240,64 240,232 16,232' \
    -fill '#b08850' -draw 'polygon 16,64 128,24 240,64 128,104' \
    -stroke '#7a5a2a' -draw 'line 128,104 128,232' \
    "$tile" -geometry +68+108 -composite \
    -filter Lanczos -resize "${size}x${size}" $png "$out/mimetypes/application-x-vqtts-package.png"
done
