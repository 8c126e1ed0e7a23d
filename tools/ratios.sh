#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every speed ratio the project holds itself to, in one table: the software extended type beside the
# hardware one (extended_run: the batch, a million --positions lines, the cubic batch), a method's
# --positions beside the bilinear ones (extended_run, the hardware build), and the WebAssembly console
# program beside @math.gl/geoid in node (bench/web/geoid_js_run.mjs: a million positions, whole run and a
# line, bilinear and cubic). Builds what it runs: build/ (gridinterp-cli, extended_run),
# build-soft-extended/ (as tools/extended_figures.sh does) and build-web/ (gridinterp-cli.js), and
# bench/web's @math.gl/geoid; then prints each program's own figures and, last, the table. Every figure is
# processor time, the ratios one a round, as median (lowest .. highest). A figure, not a test: nothing
# fails on a slow run (the exit status is a failed build's or run's, or outputs that differ).
#
#   bash tools/ratios.sh [rounds]        (default 7 rounds of each)
#
# The build machine has two cores shared with other work: RATIOS_CPUS (default 0,1) are the processors
# the runs are held to with taskset, where there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
jobs=$(nproc)
cpus=${RATIOS_CPUS:-0,1}
pin=()
if command -v taskset >/dev/null; then
  pin=(taskset -c "$cpus")
fi
export NODE_PATH=/usr/share/nodejs # emscripten's tools need acorn from Debian's node modules

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs" --target gridinterp-cli extended_run >/dev/null
cmake -S . -B build-soft-extended -DCMAKE_BUILD_TYPE=Release -DGRIDINTERP_SOFT_EXTENDED=ON -DBUILD_TESTING=OFF \
  -DGRIDINTERP_GUI=OFF -DGRIDINTERP_IMPORT=OFF -DGRIDINTERP_BENCHMARKS=OFF >/dev/null
cmake --build build-soft-extended -j"$jobs" --target gridinterp-cli >/dev/null
[ -f build-web/CMakeCache.txt ] || emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web -j"$jobs" --target gridinterp-cli >/dev/null
[ -d bench/web/node_modules ] || npm ci --prefix bench/web --no-audit --no-fund --loglevel=error >/dev/null

native=$(mktemp)
web=$(mktemp)
trap 'rm -f "$native" "$web"' EXIT
"${pin[@]}" ./build/extended_run "$PWD/build-soft-extended/gridinterp-cli" --runs "$rounds" | tee "$native"
echo
"${pin[@]}" node bench/web/geoid_js_run.mjs --rounds "$rounds" | tee "$web"

echo
echo "Speed ratios, processor time, $rounds rounds each: median (lowest .. highest)"
echo
echo "| ratio | median (lowest .. highest) | goal | |"
echo "|---|---|---|---|"
sed -n '/^ratio table$/,$p' "$native" | grep '^| '
sed -n '/^ratio table$/,$p' "$web" | grep '^| '
