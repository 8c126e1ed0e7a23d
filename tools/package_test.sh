#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the installation and the Debian package of a finished build (default: build/):
#   1. cmake --install into a scratch DESTDIR puts exactly the expected files in place, and every relative
#      link and picture of the installed README and manual resolves there;
#   2. the installed gridinterp-cli gives the same results as the build folder's on the installed samples;
#   3. the installed window program answers --help and --version without a display, reports a missing
#      display in one line with status 1, runs on the offscreen platform, carries its pictures inside, and
#      looks under a virtual X display exactly like the build folder's program;
#   4. the desktop entry and the AppStream metainfo validate, the icons are what tools/make_icons.py makes;
#   5. cpack builds the .deb; its contents and fields are as expected; it installs into and is purged from a
#      scratch dpkg root without leaving a file behind; apt resolves its dependencies; lintian finds no error.
#
#   bash tools/package_test.sh [BUILD_FOLDER]
# shellcheck disable=SC2015  # "check && check || fail" is meant: fail when any of the checks fails
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
id=io.github.gridinterp.GridInterpolation

step() { echo "-- package test: $*"; }
fail() {
  echo "package test FAILED: $*" >&2
  exit 1
}
# The build folder's program of that name, as the build lists them (empty when it is not built).
built() { sed -n "s|^$1=||p" "$build/packaging/programs.txt"; }

# --- 1. Install ---
step "cmake --install into a scratch DESTDIR"
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
programs=(gridinterp gridinterp-cli)
[ -z "$(built gridinterp-import)" ] || programs+=(gridinterp-import)
expected=()
for program in "${programs[@]}"; do
  expected+=("usr/bin/$program" "usr/share/man/man1/$program.1.gz")
done
expected+=("usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml")
for size in 16 22 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x$size/apps/$id.png")
done
for file in README.md copyright changelog.gz samples/* docs/*.md docs/pictures/*.png packaging/screenshot.png; do
  expected+=("usr/share/doc/gridinterp/$file")
done
printf '%s\n' "${expected[@]}" | sort >"$scratch/expected.txt"
(cd "$root" && find . -type f | sed 's|^\./||' | sort) >"$scratch/installed.txt"
diff -u "$scratch/expected.txt" "$scratch/installed.txt" || fail "installed files differ from the expected list"

step "every relative link and picture of the installed documents resolves"
# The check of the source tree's documents, run on the documentation folder: the installed README.md and
# docs/*.md lie there as in the source tree, and every file they link to or show must lie beside them.
cmake -DSOURCE_DIR="$root/usr/share/doc/gridinterp" -P packaging/check_links.cmake ||
  fail "the installed documents have links or pictures that do not resolve"

# --- 2. The installed console program ---
step "installed gridinterp-cli on the installed samples"
samples=$root/usr/share/doc/gridinterp/samples
for sample in samples/*; do
  cmp -s "$samples/${sample#samples/}" "$sample" || fail "installed $sample differs from samples/"
done
run_cli() { # PROGRAM FOLDER
  mkdir -p "$2"
  (cd "$2" && "$1" --grid "$samples/grid.txt" --points "$samples/points.txt" --output results.txt \
    --position 14 30 0 121 0 0 >stdout.txt 2>stderr.txt) || fail "$1 ended with status $?"
}
run_cli "$root/usr/bin/gridinterp-cli" "$scratch/cli-installed"
run_cli "$(built gridinterp-cli)" "$scratch/cli-built"
for file in results.txt stdout.txt stderr.txt; do
  cmp "$scratch/cli-installed/$file" "$scratch/cli-built/$file" || fail "gridinterp-cli $file differs"
done
[ -s "$scratch/cli-installed/results.txt" ] || fail "gridinterp-cli wrote no results"
"$root/usr/bin/gridinterp-cli" --version | grep -qx "gridinterp-cli [0-9.]*" || fail "gridinterp-cli --version"

# --- 3. The installed window program ---
window=$root/usr/bin/gridinterp
step "installed gridinterp: --help, --version, no display, offscreen"
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
"${nodisplay[@]}" "$window" --help | grep -q "^Usage: gridinterp" || fail "gridinterp --help"
"${nodisplay[@]}" "$window" --version >"$scratch/version.txt" || fail "gridinterp --version"
grep -qx "gridinterp [0-9.]*" "$scratch/version.txt" && grep -q "^Qt 6" "$scratch/version.txt" &&
  grep -q "^libjpeg " "$scratch/version.txt" || fail "gridinterp --version: $(cat "$scratch/version.txt")"
status=0
"${nodisplay[@]}" "$window" >"$scratch/nodisplay.out" 2>"$scratch/nodisplay.err" || status=$?
[ "$status" -eq 1 ] && [ ! -s "$scratch/nodisplay.out" ] && [ "$(wc -l <"$scratch/nodisplay.err")" -eq 1 ] &&
  grep -q "needs a display.*xvfb-run" "$scratch/nodisplay.err" ||
  fail "gridinterp without a display: status $status, $(cat "$scratch/nodisplay.err")"
# On the offscreen platform the window opens and stays until it is closed: still running after 3 s.
status=0
QT_QPA_PLATFORM=offscreen timeout 3 "$window" 2>"$scratch/offscreen.err" || status=$?
[ "$status" -eq 124 ] && [ ! -s "$scratch/offscreen.err" ] ||
  fail "gridinterp on the offscreen platform: status $status, $(cat "$scratch/offscreen.err")"
# The pictures are compiled in: their bytes are inside the installed program, which needs no other file.
for picture in resources/background.jpg resources/icon.png; do
  python3 -c 'import sys; sys.exit(open(sys.argv[2], "rb").read() not in open(sys.argv[1], "rb").read())' \
    "$window" "$picture" || fail "$picture is not inside the installed gridinterp"
done

step "installed gridinterp under Xvfb looks like the build folder's"
# Starts the program on a virtual screen, grabs the screen once the picture has settled (two equal grabs
# half a second apart), and writes the pixels and the number of distinct colours.
cat >"$scratch/grab.py" <<'EOF'
import ctypes, subprocess, sys, time

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 2 + [
    ctypes.c_ulong, ctypes.c_int]
x11.XGetImage.restype = ctypes.POINTER(XImage)

def grab(display):
    image = x11.XGetImage(display, x11.XDefaultRootWindow(display), 0, 0, 1024, 768, 0xFFFFFFFF, 2).contents
    return ctypes.string_at(image.data, image.bytes_per_line * image.height)

display = x11.XOpenDisplay(None)
program = subprocess.Popen([sys.argv[1]])
previous, shot = None, None
for _ in range(40):
    time.sleep(0.5)
    shot = grab(display)
    if shot == previous and len(set(shot[i:i + 3] for i in range(0, len(shot), 4))) > 100:
        break
    previous = shot
program.terminate()
program.wait()
open(sys.argv[2], "wb").write(shot)
print(len(set(shot[i:i + 3] for i in range(0, len(shot), 4))))
EOF
screen() { # PROGRAM OUTPUT -> distinct colours
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1024x768x24" \
    python3 "$scratch/grab.py" "$1" "$2" 2>/dev/null
}
colours=$(screen "$window" "$scratch/screen-installed.raw")
screen "$(built gridinterp)" "$scratch/screen-built.raw" >/dev/null
cmp -s "$scratch/screen-installed.raw" "$scratch/screen-built.raw" ||
  fail "the installed window looks different from the build folder's"
# The background photograph alone has thousands of colours; the plain window without it has a few dozen.
echo "   $colours colours on the screen"
[ "$colours" -gt 2000 ] || fail "the installed window shows $colours colours: no background picture"

# --- 4. Desktop entry, metainfo, icons ---
step "desktop-file-validate, appstreamcli validate --no-net, icons"
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "AppStream metainfo"
python3 tools/make_icons.py "$scratch/icons"
for size in 16 22 24 32 48 64 128 256; do
  cmp -s "$scratch/icons/${size}x$size.png" "packaging/icons/${size}x$size.png" ||
    fail "packaging/icons/${size}x$size.png is not what tools/make_icons.py makes (run it again)"
done

# --- 5. Debian package ---
step "cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/gridinterp_*_amd64.deb)
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort >"$scratch/packaged.txt"
diff -u "$scratch/expected.txt" "$scratch/packaged.txt" || fail "package contents differ from the expected list"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = gridinterp ] && [ "$(field Section)" = science ] && [ -n "$(field Maintainer)" ] ||
  fail "package fields: $(dpkg-deb -f "$deb")"
for library in libqt6widgets6 libjpeg62-turbo libtiff6 libc6 fonts-dejavu-core; do
  field Depends | grep -q "$library" || fail "Depends lacks $library: $(field Depends)"
done
field Description | sed -n 2p | grep -q "Grid Interpolation" || fail "no extended description"

step "dpkg install and purge in a scratch root"
dpkgroot=$scratch/dpkgroot
mkdir -p "$dpkgroot/var/lib/dpkg/info" "$dpkgroot/var/lib/dpkg/updates"
touch "$dpkgroot/var/lib/dpkg/status"
dpkg --root="$dpkgroot" --force-depends --force-not-root -i "$deb" >/dev/null 2>&1 || fail "dpkg -i"
(cd "$dpkgroot" && find . -type f ! -path './var/*' | sed 's|^\./||' | sort) >"$scratch/dpkg-installed.txt"
diff -u "$scratch/expected.txt" "$scratch/dpkg-installed.txt" || fail "dpkg installed other files"
"$dpkgroot/usr/bin/gridinterp-cli" --grid "$samples/grid.txt" --position 14 30 0 121 0 0 |
  cmp -s - "$scratch/cli-built/stdout.txt" || fail "gridinterp-cli from the package"
dpkg --root="$dpkgroot" --force-not-root --purge gridinterp >/dev/null 2>&1 || fail "dpkg --purge"
left=$(cd "$dpkgroot" && find . -mindepth 1 ! -path './var' ! -path './var/lib' ! -path './var/lib/dpkg*')
[ -z "$left" ] || fail "left behind after purge: $left"

step "apt resolves the dependencies"
apt-get install -s "$deb" >"$scratch/apt.txt" 2>&1 && grep -q "^Inst gridinterp " "$scratch/apt.txt" ||
  fail "apt-get install -s: $(tail -5 "$scratch/apt.txt")"

step "lintian"
lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"
echo "package test: all passed ($(basename "$deb"), $(wc -l <"$scratch/expected.txt") files)"
