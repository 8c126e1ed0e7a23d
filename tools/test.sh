#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds everything and runs every test: the Release build first (then its
# installation and Debian package, tools/package_test.sh), then the whole suite again (window tests
# included) built with AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target for a short
# while (FUZZ_SECONDS, default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
# Each ctest run also writes a JUnit report (in its build folder), from which the last line counts skipped tests.
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$jobs" --output-junit ctest-results.xml
# The installed programs, desktop files and the Debian package of that build.
bash tools/package_test.sh build

# Any sanitizer report ends its test with a failure; a detected leak too. -O1 with line tables only: the
# sanitizers' own advice, and about half the compile time of -O2 with full debug information, while every
# report still names file and line.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DGRIDINTERP_SANITIZE=ON -DGRIDINTERP_BENCHMARKS=OFF
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions="$PWD/tools/lsan-suppressions.txt" \
  UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --output-junit ctest-results.xml

bash tools/fuzz.sh "${FUZZ_SECONDS:-20}"

# Every stage above stops the script on its first failure, so reaching here means none failed; a test that
# did not run (skipped) is counted apart, from the attributes of each run's JUnit report.
attribute() { sed -n "s/^[[:space:]]*$2=\"\([0-9]*\)\".*/\1/p" "$1/ctest-results.xml" | head -n 1; }
tests=$(( $(attribute build tests) + $(attribute build-sanitize tests) ))
skipped=$(( $(attribute build skipped) + $(attribute build-sanitize skipped) ))
fuzzed=$(ls fuzz/*_fuzz.cpp | wc -l)
echo "total: $(( tests - skipped + fuzzed )) passed, 0 failed, $skipped skipped"
