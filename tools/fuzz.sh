#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang and runs each for the given seconds (default 30), starting from
# the seed corpora in fuzz/corpus (never modified: new inputs go to a scratch folder). Prints each target's
# executions and coverage; exits non-zero when a target finds a crash or a broken property.
#   bash tools/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
bash tools/deps.sh
export CXX=${FUZZ_CXX:-clang++}
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRIDINTERP_FUZZ=ON -DGRIDINTERP_GUI=OFF \
  -DGRIDINTERP_BENCHMARKS=OFF >/dev/null
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(numbers gridfile pointfile batch fields positions positionlines gridcheck)
for t in "${targets[@]}"; do cmake --build build-fuzz -j"$(nproc)" --target "fuzz_$t" >/dev/null; done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for t in "${targets[@]}"; do
  mkdir -p "$scratch/$t"
  log="$scratch/$t.log"
  if ! (cd "$scratch" && "$OLDPWD/build-fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=4096 \
      -print_final_stats=1 "$scratch/$t" "$OLDPWD/fuzz/corpus/$t") >"$log" 2>&1; then
    status=1
    echo "fuzz_$t: FAILED"
    grep -E 'ERROR|property violated|SUMMARY|Test unit written' "$log" | head -20 || true
    for crash in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-*; do
      [ -e "$crash" ] && { mkdir -p fuzz/found; cp "$crash" fuzz/found/; echo "  input kept in fuzz/found/$(basename "$crash")"; }
    done
  fi
  runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  echo "fuzz_$t: ${runs:-?} executions in ${seconds}s, ${cov:-no coverage line}"
done
exit $status
