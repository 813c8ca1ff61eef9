#!/usr/bin/env bash
# Makes the hicolor theme's PNG icons from the program's icon shell/vqtts.ico: the application
# icon, the document icon (the tile on a page) and the package icon (the tile on a box). The
# results are kept in this folder; run it again after changing vqtts.ico and look at them.
#   packaging/icons/make-icons.sh          (CONVERT=... names another ImageMagick convert)
set -euo pipefail
cd "$(dirname "$0")"
convert=${CONVERT:-convert}
ico=../../shell/vqtts.ico
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$convert" "$ico[0]" "$work/tile.png"  # the 64-pixel picture
for size in 16 24 32 48 64; do
  out=hicolor/${size}x${size}
  mkdir -p "$out/apps" "$out/mimetypes"
  # The ICO's own picture where it has one of this size, else the largest one scaled.
  case $size in
    16) "$convert" "$ico[3]" "$out/apps/vqtts.png" ;;
    32) "$convert" "$ico[2]" "$out/apps/vqtts.png" ;;
    48) "$convert" "$ico[1]" "$out/apps/vqtts.png" ;;
    *) "$convert" "$work/tile.png" -filter Lanczos -resize "${size}x${size}" "$out/apps/vqtts.png" ;;
  esac

  # Drawn at 256 pixels and scaled down, so every size has the same shapes.
  tile=$work/tile-120.png
  "$convert" "$work/tile.png" -filter Lanczos -resize 120x120 "$tile"
  # Document: a white page with a folded corner, the tile on its lower half.
  "$convert" -size 256x256 xc:none \
    -fill white -stroke '#7a7a7a' -strokewidth 6 \
    -draw 'polygon 44,12 164,12 212,60 212,244 44,244' \
    -fill '#d8d8d8' -draw 'polygon 164,12 164,60 212,60' \
    -stroke '#b0b0b0' -strokewidth 8 -draw 'line 72,52 140,52' -draw 'line 72,80 184,80' \
    "$tile" -geometry +68+108 -composite \
    -filter Lanczos -resize "${size}x${size}" "$out/mimetypes/application-x-vqtts.png"
  # Package: a closed carton with its lid seam, the tile on its front.
  "$convert" -size 256x256 xc:none \
    -fill '#c8a064' -stroke '#7a5a2a' -strokewidth 6 \
    -draw 'polygon 16,64 128,24 240,64 240,232 16,232' \
    -fill '#b08850' -draw 'polygon 16,64 128,24 240,64 128,104' \
    -stroke '#7a5a2a' -draw 'line 128,104 128,232' \
    "$tile" -geometry +68+108 -composite \
    -filter Lanczos -resize "${size}x${size}" "$out/mimetypes/application-x-vqtts-package.png"
done
