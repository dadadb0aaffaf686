#!/bin/bash
# Draws the programs' icons with ImageMagick: one.ico (one_extract, the installer, .one files) and
# one_pack.ico, each at 256, 48, 32 and 16 pixels. Their colours differ so that they are told apart
# at 16 pixels too. The .ico files are kept in the tree; run this only to change them.
#   bash packaging/make_icons.sh
set -eu
cd "$(dirname "$0")"
draw() {  # colour, drawing of the white sign on a 256-pixel square, output
  convert -size 256x256 xc:none -fill "$1" -draw 'roundrectangle 8,24 248,232 36,36' \
    -fill white -draw "$2" -depth 8 -define icon:auto-resize=256,48,32,16 "$3"
}
# The extractor: a page of lines, the members laid out.
draw '#2f6fdc' 'rectangle 56,68 200,100 rectangle 56,112 200,144 rectangle 56,156 152,188' one.ico
# The packer: an arrow into a closed box.
draw '#e0780f' 'polygon 128,196 72,132 104,132 104,52 152,52 152,132 184,132 rectangle 48,204 208,220' one_pack.ico
