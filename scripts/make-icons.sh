#!/usr/bin/env bash
# Renders Chronvale's own pictures (data/icons/src/*.svg, drawn for this
# program) into the PNG files the program ships as resources. The PNGs are
# kept in the repository, so building needs no SVG renderer; run this after
# changing a drawing. Needs ImageMagick (convert).
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
for svg in src/*.svg; do
  name=$(basename "$svg" .svg)
  size=32
  [ "$name" = chronvale ] && size=64
  convert -background none -density 768 "$svg" -resize "${size}x${size}" -strip "PNG32:$name.png"
  echo "$name.png (${size}x${size})"
done

# The application icon at the sizes desktops look for in the hicolor theme;
# the drawing itself is installed too, as the scalable one.
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "hicolor/${size}x${size}/apps"
  convert -background none -density 768 src/chronvale.svg -resize "${size}x${size}" -strip \
    "PNG32:hicolor/${size}x${size}/apps/chronvale.png"
  echo "hicolor/${size}x${size}/apps/chronvale.png"
done
