#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up of the window program: time from the start of the process to the first painted window, and
# its resident memory then, under a virtual X display (Xvfb). Builds window_startup in BUILD_DIR
# (default build) and runs it RUNS times (default 9).
#
#   bash bench/window_startup.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target window_startup >/dev/null
xvfb-run -a -s "-screen 0 1024x768x24" "./$build/window_startup" "${1:-9}"
