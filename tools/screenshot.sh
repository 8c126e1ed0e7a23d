#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes a screenshot of the window: builds the screenshot driver, starts it under a virtual X display,
# loads the sample grid through "Select grid", types a position and writes a PNG. When loading fails, the
# error box is shown and the whole screen is written as well, to OUTPUT_PNG with "-error" before ".png".
#
#   bash tools/screenshot.sh [--wm] [OUTPUT_PNG] [GRID_FILE] [LATDEG LATMIN LATSEC LONDEG LONMIN LONSEC]
#
# Defaults: build/screenshot.png, tools/screenshot_grid.txt, and the position 14 30 0, 121 0 0. With --wm
# the window runs under the openbox window manager (installed when missing), so that the screen shows the
# frames and title bars a desktop gives the window and the error box.
set -euo pipefail
cd "$(dirname "$0")/.."
wm=""
if [ "${1:-}" = "--wm" ]; then
  wm=openbox
  shift
fi
output=${1:-build/screenshot.png}
grid=$(realpath "${2:-tools/screenshot_grid.txt}")
shift $(($# < 2 ? $# : 2))
bash tools/deps.sh $wm
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target screenshot_driver
driver=(./build/screenshot_driver "$grid" "$output" "$@")
if [ -z "$wm" ]; then
  xvfb-run -a -s "-screen 0 1024x768x24" "${driver[@]}"
else
  # The window manager runs first on the display and is ended after the driver.
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c \
    'openbox & manager=$!; sleep 1; status=0; "$@" || status=$?; kill $manager; exit $status' wm "${driver[@]}"
fi
