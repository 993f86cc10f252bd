#!/bin/sh
# Draws the PNG icons under assets/icons/ from assets/kob.svg at the sizes the desktops look for; run it
# after a change to the SVG and commit the result. Needs rsvg-convert (Debian package librsvg2-bin).
set -e
cd "$(dirname "$0")/.."
for size in 16 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" assets/kob.svg -o "assets/icons/kob-$size.png"
done
