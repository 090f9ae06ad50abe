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
