#!/bin/bash
# Saves the whole screen of $DISPLAY as a PNG: screenshot.sh OUT.png
set -eu
if [ $# -ne 1 ]; then
  echo "usage: $0 OUT.png" >&2
  exit 2
fi
if command -v import >/dev/null; then
  exec import -display "$DISPLAY" -window root "png:$1"
fi
# Without ImageMagick's import: xwd, converted by whichever convert is present.
xwd -display "$DISPLAY" -root -silent | convert xwd:- "png:$1"
