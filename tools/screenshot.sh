#!/usr/bin/env bash
# Takes a screenshot of the window: builds the screenshot driver, starts it under a virtual X display,
# loads the sample grid through "Select grid", types a position and writes a PNG.
#
#   bash tools/screenshot.sh [OUTPUT_PNG] [GRID_FILE] [LATDEG LATMIN LATSEC LONDEG LONMIN LONSEC]
#
# Defaults: build/screenshot.png, tools/screenshot_grid.txt, and the position 14 30 0, 121 0 0.
set -euo pipefail
cd "$(dirname "$0")/.."
output=${1:-build/screenshot.png}
grid=$(realpath "${2:-tools/screenshot_grid.txt}")
shift $(($# < 2 ? $# : 2))
bash tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target screenshot_driver
xvfb-run -a -s "-screen 0 1024x768x24" ./build/screenshot_driver "$grid" "$output" "$@"
