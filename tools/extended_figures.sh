#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The figures of the software extended type beside the hardware one on x86: builds gridinterp-cli and
# extended_run in build/ (hardware type) and gridinterp-cli in build-soft-extended/ (GRIDINTERP_SOFT_EXTENDED=ON),
# then runs extended_run (the batch of 100000 points and a million --positions lines with each program, and
# the million lines under --method cubic and biquadratic with the hardware one), and the long differential
# run of the type against the x87 unit, softextended_run, with MILLIONS of operands per operation (default
# 0: left out). tools/ratios.sh prints these ratios with the WebAssembly program's in one table.
#
#   bash tools/extended_figures.sh [runs] [millions]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
millions=${2:-0}
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs" --target gridinterp-cli extended_run softextended_run
cmake -S . -B build-soft-extended -DCMAKE_BUILD_TYPE=Release -DGRIDINTERP_SOFT_EXTENDED=ON -DBUILD_TESTING=OFF \
  -DGRIDINTERP_GUI=OFF -DGRIDINTERP_IMPORT=OFF -DGRIDINTERP_BENCHMARKS=OFF >/dev/null
cmake --build build-soft-extended -j"$jobs" --target gridinterp-cli
./build/extended_run "$PWD/build-soft-extended/gridinterp-cli" --runs "$runs"
if [ "$millions" != 0 ]; then
  ./build/softextended_run "$millions"
fi
