#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang and runs each for the given seconds (default 30), as many at once
# as there are processors, starting from the seed corpora in fuzz/corpus (never modified: new inputs go to
# a scratch folder). Prints each target's executions and coverage; exits non-zero when a target finds a
# crash or a broken property.
#   bash tools/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
bash tools/deps.sh
export CXX=${FUZZ_CXX:-clang++}
# -O2 for speed of execution, line tables only (a report names file and line): full debug information
# would nearly double the build.
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" -DGRIDINTERP_FUZZ=ON -DGRIDINTERP_GUI=OFF \
  -DGRIDINTERP_BENCHMARKS=OFF >/dev/null
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(numbers gridfile pointfile batch fields positions positionlines gridcheck pgmheader)
cmake --build build-fuzz -j"$(nproc)" $(printf -- '--target fuzz_%s ' "${targets[@]}") >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One target in its own scratch folder; its log and its exit status are kept for the report below.
run_target() {
  local t=$1
  local rc=0
  mkdir -p "$scratch/$t/new"
  (cd "$scratch/$t" && "$root/build-fuzz/fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=4096 \
    -print_final_stats=1 "$scratch/$t/new" "$root/fuzz/corpus/$t") >"$scratch/$t.log" 2>&1 || rc=$?
  echo "$rc" >"$scratch/$t.status"
}

# Each target is single-threaded: as many run at once as there are processors.
root=$PWD
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
wait

status=0
for t in "${targets[@]}"; do
  log="$scratch/$t.log"
  if [ "$(cat "$scratch/$t.status")" != 0 ]; then
    status=1
    echo "fuzz_$t: FAILED"
    grep -E 'ERROR|property violated|SUMMARY|Test unit written' "$log" | head -20 || true
    for crash in "$scratch/$t"/crash-* "$scratch/$t"/leak-* "$scratch/$t"/timeout-*; do
      [ -e "$crash" ] && { mkdir -p fuzz/found; cp "$crash" fuzz/found/; echo "  input kept in fuzz/found/$(basename "$crash")"; }
    done
  fi
  runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  echo "fuzz_$t: ${runs:-?} executions in ${seconds}s, ${cov:-no coverage line}"
done
exit $status
