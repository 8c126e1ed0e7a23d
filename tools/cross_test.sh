#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cross builds of the console program and their end-to-end test: installs the cross tools where
# missing, builds gridinterp-cli for ARM64 Linux (run under qemu-aarch64), 64-bit Windows (MinGW-w64, run
# under wine) and WebAssembly (emscripten, run under node), each from a clean folder in build-cross/, and
# runs the set of tools/cross/cases.py with each: every output byte must equal the x86-64 Linux build's. The
# Windows stage also checks that the importer's own sources compile there (compile only, against Debian's
# GDAL headers).
#
#   bash tools/cross_test.sh [REFERENCE_BUILD]
#
# REFERENCE_BUILD (default build/) holds the x86-64 Linux gridinterp-cli and gridinterp-import (made by the
# Release build of tools/test.sh). CROSS_TARGETS="arm64 windows wasm" chooses the targets, CROSS_BUILD
# (default build-cross) the folder of the builds and the runs. CROSS_WASM_BUILD names an emscripten build
# folder to build the WebAssembly program in, kept as it is (the page's build-web/ of tools/web_test.sh, with
# the engine compiled already), instead of a clean one in CROSS_BUILD.
set -euo pipefail
cd "$(dirname "$0")/.."
reference=${1:-build}
targets=${CROSS_TARGETS:-arm64 windows wasm}
out=${CROSS_BUILD:-build-cross}
jobs=$(nproc)
started=$SECONDS

bash tools/deps.sh cross
echo "cross tools ready after $((SECONDS - started)) s"

# Release at -O1: these builds are only run by this test, and -O1 compiles faster than -O3 with the same
# results (the arithmetic is fixed by -ffp-contract=off at every level, and no type carries excess
# precision on these targets).
flags=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG")
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEDEBUG=-all WINEPREFIX="$PWD/$out/wineprefix"
export NODE_PATH=/usr/share/nodejs # emscripten's tools need acorn from Debian's node modules

case_args=()
for target in $targets; do
  folder=$out/$target
  rm -rf "$folder"
  case $target in
  arm64)
    cmake -S . -B "$folder" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake "${flags[@]}" >/dev/null
    cmake --build "$folder" -j"$jobs" --target gridinterp-cli
    case_args+=(--target "arm64=qemu-aarch64 -L /usr/aarch64-linux-gnu $PWD/$folder/gridinterp-cli")
    ;;
  windows)
    cmake -S . -B "$folder" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake "${flags[@]}" \
      >/dev/null
    cmake --build "$folder" -j"$jobs" --target gridinterp-cli
    # The importer's own sources compile for Windows too: checked against Debian's GDAL and cairo headers
    # (no GDAL for Windows is installed here, so nothing is linked), with the project's flags.
    printf '%s\n' import/*.cpp | xargs -P"$jobs" -I{} x86_64-w64-mingw32-g++-posix -std=c++20 -Wall -Wextra \
      -Werror -ffp-contract=off -fsyntax-only -I. -isystem /usr/include/gdal -isystem /usr/include/cairo {}
    echo "the importer's sources compile for Windows"
    # The program that holds a file's write lock as another Windows program would.
    x86_64-w64-mingw32-g++-posix -O1 -static -o "$folder/holdlock.exe" tools/cross/holdlock.cpp
    # One wine server for all the runs (each run would start its own and wait for it), the prefix made first.
    mkdir -p "$WINEPREFIX"
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -p
    "$wine" "$folder/gridinterp-cli.exe" --version >/dev/null 2>&1
    case_args+=(--target "windows=$wine $PWD/$folder/gridinterp-cli.exe"
      --windows-holder "$wine $PWD/$folder/holdlock.exe")
    ;;
  wasm)
    if [ -n "${CROSS_WASM_BUILD:-}" ]; then
      folder=$CROSS_WASM_BUILD
      emcmake cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release >/dev/null
    else
      emcmake cmake -S . -B "$folder" "${flags[@]}" >/dev/null
    fi
    cmake --build "$folder" -j"$jobs" --target gridinterp-cli
    # No file locks in WebAssembly's file system: the locked-file runs are left out.
    case_args+=(--target "wasm=node $PWD/$folder/gridinterp-cli.js" --no-locks wasm)
    ;;
  *)
    echo "unknown cross target '$target'" >&2
    exit 2
    ;;
  esac
  echo "$target built after $((SECONDS - started)) s"
done

status=0
python3 tools/cross/cases.py "$out/cases" "$reference/gridinterp-cli" \
  --import "$reference/gridinterp-import" "${case_args[@]}" || status=$?
[[ " $targets " != *" windows "* ]] || "$wineserver" -k 2>/dev/null || true
echo "cross builds and their runs: $((SECONDS - started)) s"
exit $status
