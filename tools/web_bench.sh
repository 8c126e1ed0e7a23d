#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Figures of the page (web/) in headless Chromium beside the native build: page start to the first
# interactive frame, a 3000 x 3000 grid load, one keystroke to its value, a batch of 100,000 points.
# Usage: bash tools/web_bench.sh [BUILD] (native Release build folder; default build). Builds what is
# missing as tools/web_test.sh does; a figure, not a test.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
export NODE_PATH=/usr/share/nodejs
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)" --target gridinterp-cli
[ -f build-web/CMakeCache.txt ] || emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build-web -j"$(nproc)" --target gridinterp-web
[ -d web/tests/node_modules ] || (cd web/tests && npm ci --no-audit --no-fund --loglevel=error)
cases=$(mktemp -d)
trap 'rm -rf "$cases"' EXIT
python3 web/tests/make_cases.py "$cases" --big
node web/tests/page_bench.mjs build-web/web/gridinterp.html "$build/gridinterp-cli" "$cases"
