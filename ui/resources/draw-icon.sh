#!/usr/bin/env bash
# Draws the application icon (pimbrook.png and pimbrook.ico beside this script): a cartridge
# with an arrow pulling a block out of it. Needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 64x64 xc:none \
  -fill '#5a5f66' -stroke '#2b2e33' -strokewidth 2 -draw 'roundrectangle 8,4 56,44 5,5' \
  -fill '#d9d2b8' -stroke none -draw 'rectangle 15,10 49,30' \
  -fill '#2b2e33' -draw 'rectangle 14,38 50,42' \
  -fill '#e0a526' -stroke '#7a5408' -strokewidth 1.5 \
  -draw 'polygon 26,28 38,28 38,44 47,44 32,60 17,44 26,44' \
  -strip pimbrook.png
# The Windows executable's icon (resource MAINICON), in the sizes the shell asks for.
convert pimbrook.png -define icon:auto-resize=64,48,32,16 -strip pimbrook.ico
