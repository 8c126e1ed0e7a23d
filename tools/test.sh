#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, checks the C++ files' clang-format style (tools/format_check.sh), builds
# everything and runs every test: the Release build first (then its installation and Debian package,
# tools/package_test.sh), the window as a page in headless Chromium (tools/web_test.sh), the cross builds of
# the console program (tools/cross_test.sh), then the whole suite
# again (window tests included) built with AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz
# target for a short while (FUZZ_SECONDS, default 10). Each stage's time is printed as it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
stage() { echo "== $1: done after $((SECONDS - started)) s"; }
bash tools/deps.sh
jobs=$(nproc)

# The C++ files' style (.clang-format), first: it takes a second and names each file that is off.
bash tools/format_check.sh
stage "clang-format style"

# The page's and the cross builds' tools (Chromium, emscripten, the cross compilers, qemu, wine) are
# installed while the Release build compiles: downloading and unpacking them takes minutes that would
# otherwise wait on their own.
deps_log=$(mktemp)
bash tools/deps.sh web cross >"$deps_log" 2>&1 &
deps=$!
wait_for_deps() {
  wait "$deps" || { cat "$deps_log"; echo "installing the page's and the cross builds' tools failed" >&2; exit 1; }
}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
stage "Release build"
# Each ctest run also writes a JUnit report (in its build folder), from which the last line counts skipped tests.
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$jobs" --output-junit ctest-results.xml
stage "Release tests"
# The installed programs, desktop files and the Debian package of that build (after the installs above:
# it asks apt to resolve the package's dependencies).
wait_for_deps
stage "tools installed"
bash tools/package_test.sh build
stage "package"
# The window as a page (web/, WebAssembly) in headless Chromium, against this build.
bash tools/web_test.sh build
stage "page"
# The console program built for ARM64 Linux, Windows and WebAssembly: every byte it writes in the end-to-end
# set must be the Release build's. The WebAssembly build shares the page's build folder.
CROSS_WASM_BUILD=build-web bash tools/cross_test.sh build
stage "cross builds"

# Any sanitizer report ends its test with a failure; a detected leak too. -O1 with line tables only: the
# sanitizers' own advice, and about half the compile time of -O2 with full debug information, while every
# report still names file and line.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DGRIDINTERP_SANITIZE=ON -DGRIDINTERP_BENCHMARKS=OFF
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions="$PWD/tools/lsan-suppressions.txt":print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs" --output-junit ctest-results.xml
stage "sanitizer build and tests"

bash tools/fuzz.sh "${FUZZ_SECONDS:-10}"
stage "fuzzing"

# Every stage above stops the script on its first failure, so reaching here means none failed; a test that
# did not run (skipped) is counted apart, from the attributes of each run's JUnit report.
attribute() { sed -n "s/^[[:space:]]*$2=\"\([0-9]*\)\".*/\1/p" "$1/ctest-results.xml" | head -n 1; }
tests=$(( $(attribute build tests) + $(attribute build-sanitize tests) ))
skipped=$(( $(attribute build skipped) + $(attribute build-sanitize skipped) ))
fuzzed=$(ls fuzz/*_fuzz.cpp | wc -l)
echo "total: $(( tests - skipped + fuzzed )) passed, 0 failed, $skipped skipped"
