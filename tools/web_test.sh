#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window as a page (web/): installs emscripten, Node.js and Chromium when missing, builds the page with
# emscripten into build-web/web/gridinterp.html, and drives it in headless Chromium (puppeteer-core from
# web/tests/package-lock.json): every label and error box text after every keystroke and click must be the
# native build's (web_reference of BUILD), every downloaded results file gridinterp-cli's, byte for byte;
# then takes the screenshots of web/tests/page_shots.mjs into build-web/screenshots/.
# Usage: bash tools/web_test.sh [BUILD] (a native Release build folder with gridinterp-cli and web_reference;
# default build, built here when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=$(nproc)
start=$(date +%s)

bash tools/deps.sh web
# emscripten's own tools are Node.js programs that need Debian's acorn.
export NODE_PATH=/usr/share/nodejs

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$jobs" --target gridinterp-cli web_reference
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build-web -j"$jobs" --target gridinterp-web
(cd web/tests && npm ci --no-audit --no-fund --loglevel=error)

cases=$(mktemp -d)
trap 'rm -rf "$cases"' EXIT
python3 web/tests/make_cases.py "$cases" --big
node web/tests/page_test.mjs build-web/web/gridinterp.html "$build/web_reference" "$build/gridinterp-cli" "$cases" \
  samples
# Screenshots to look at, on a desktop and on phones (build-web/screenshots/).
node web/tests/page_shots.mjs build-web/web/gridinterp.html samples build-web/screenshots
echo "web: $(( $(date +%s) - start )) s"
