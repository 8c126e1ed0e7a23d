#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build, the program and the tests need, only when some are missing.
# Packages named as arguments are installed along with them (tools/screenshot.sh --wm adds openbox); the
# argument "cross" stands for the cross builds' tools (tools/cross_test.sh), "web" for the page's
# (tools/web_test.sh).
# libtiff-dev: the console program's GeoTIFF models (libgdal-dev pulls it in too, but the engine links it
# itself). Test-only: proj-data and proj-bin (EGM96 and cct), geographiclib-tools (GeoidEval, the reference
# of the cubic and bilinear methods), gdal-bin (gdal_translate, which writes the tests' GeoTIFF models).
set -euo pipefail
packages=(cmake make g++ pkg-config libgtest-dev libbenchmark-dev qt6-base-dev libjpeg-dev
  libfast-float-dev xvfb xauth fonts-dejavu-core clang clang-format libclang-rt-14-dev libgdal-dev libtiff-dev
  proj-data proj-bin gdal-bin libcairo2-dev geographiclib-tools python3 file dpkg-dev desktop-file-utils appstream
  lintian)
for arg in "$@"; do
  case $arg in
  cross) packages+=(g++-aarch64-linux-gnu qemu-user g++-mingw-w64-x86-64 wine64 emscripten nodejs) ;;
  # npm only where no npm is on the path (a Node.js from elsewhere brings its own, which Debian's npm
  # package conflicts with).
  web) packages+=(emscripten nodejs chromium) && { command -v npm >/dev/null || packages+=(npm); } ;;
  *) packages+=("$arg") ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
