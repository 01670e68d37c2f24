#!/usr/bin/env bash
# Draws the PNG sizes of the program's icon from its SVG (needs rsvg-convert,
# Debian package librsvg2-bin). The PNGs are kept in the repository; the build
# does not run this script.
set -euo pipefail
cd "$(dirname "$0")/../resources/desktop/icons"
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" ru.virsalon.Virsalon.svg -o "ru.virsalon.Virsalon-$size.png"
done
