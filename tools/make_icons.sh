#!/bin/sh
# Draws the application icon (a quill on an ink-blue tile) and writes the icon files in icons/.
# Run by hand when the drawing changes; the build only reads the results.
set -eu
IM=/usr/bin/convert
out=$(cd "$(dirname "$0")/../icons" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Drawn on a 1024 canvas, then scaled down.
quill() {
  # $1 background tile colour, $2 feather colour, $3 shaft colour, $4 nib colour
  $IM -size 1024x1024 xc:none \
    -fill "$1" -draw "roundrectangle 32,32 991,991 200,200" \
    -fill "$2" -draw "path 'M 250 800 C 300 520 520 280 840 170 C 800 470 560 700 300 820 Z'" \
    -fill "$1" -draw "path 'M 520 470 L 610 430 L 560 500 Z'" \
    -fill "$1" -draw "path 'M 430 610 L 530 575 L 470 640 Z'" \
    -stroke "$3" -strokewidth 34 -fill none -draw "path 'M 215 855 C 400 620 600 400 800 215'" \
    -stroke none -fill "$4" -draw "path 'M 170 900 L 205 800 L 270 850 Z'" \
    -fill "$4" -draw "roundrectangle 330,860 760,890 15,15" \
    "$tmp/$5"
}

quill "#2f2b4f" "#f4efe4" "#c9a55c" "#c9a55c" app.png
for size in 16 24 32 48 64 128 256; do
  $IM "$tmp/app.png" -filter Lanczos -resize ${size}x${size} -strip PNG32:"$tmp/$size.png"
done
cp "$tmp/32.png" "$out/32x32.png"
cp "$tmp/128.png" "$out/128x128.png"
cp "$tmp/256.png" "$out/128x128@2x.png"
$IM "$tmp/16.png" "$tmp/24.png" "$tmp/32.png" "$tmp/48.png" "$tmp/64.png" "$tmp/256.png" "$out/icon.ico"

# icns: the 'icns' header, then PNG entries of 128 (ic07) and 256 (ic08) pixels.
python3 - "$tmp/128.png" "$tmp/256.png" "$out/icon.icns" <<'PY'
import struct, sys
entries = b""
for kind, path in ((b"ic07", sys.argv[1]), (b"ic08", sys.argv[2])):
    data = open(path, "rb").read()
    entries += kind + struct.pack(">I", len(data) + 8) + data
open(sys.argv[3], "wb").write(b"icns" + struct.pack(">I", len(entries) + 8) + entries)
PY

# Tray: the same tile with a light rim, so that it stands out on dark and on light panels.
$IM "$tmp/app.png" -fill none -stroke "#f4efe4" -strokewidth 40 -draw "roundrectangle 52,52 971,971 185,185" \
  -filter Lanczos -resize 32x32 -strip PNG32:"$out/tray.png"
