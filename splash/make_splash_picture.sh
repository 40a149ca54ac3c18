#!/usr/bin/env bash
# Draws the splash picture Splash/quillmere.png with ImageMagick. Run by hand when
# the picture should change; the build only copies the committed file.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="$here/Splash/quillmere.png"
mkdir -p "$here/Splash"
convert -size 480x260 gradient:'#1f4e79'-'#e8f1fa' \
  -fill '#ffffff' -stroke none -draw "roundrectangle 24,24 456,196 14,14" \
  -fill '#1f4e79' -draw "rectangle 24,24 36,196" \
  -font Liberation-Sans-Bold -pointsize 46 -fill '#1f4e79' -annotate +58+96 'Quillmere' \
  -font Liberation-Sans -pointsize 17 -fill '#33475b' -annotate +60+132 'Rounds the numbers in your workbooks' \
  -annotate +60+156 'to the significant digits you choose.' \
  -font Liberation-Sans-Bold -pointsize 15 -fill '#2e75b6' -annotate +60+184 '3.14159  >  3.14      1234567  >  1230000' \
  -strip -depth 8 "PNG24:$out"
echo "wrote $out"
