#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Renders the window's two pictures into resources/.

background.jpg  890 x 593 landscape: evening sky, a far mountain range, wooded hills and a lake with the
                hills' reflection. Kept mid-to-dark where the window's white and yellow captions stand, light
                only in the sky behind the navy area heading.
icon.png        180 x 158, 256-colour palette image: a globe with its graticule and a geoid bump.

Uses only the Python standard library; the JPEG is encoded by ImageMagick's `convert` (or `cjpeg` from
libjpeg-turbo-progs) from a plain PPM. The build does not run this script: the generated files are committed.
Run it again after changing it:  python3 tools/make_pictures.py
"""

import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

WIDTH, HEIGHT = 890, 593
ICON_WIDTH, ICON_HEIGHT = 180, 158
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT = os.path.join(ROOT, "resources")


class Noise2D:
    """Value noise on a square lattice, smoothly interpolated, summed over octaves."""

    def __init__(self, seed, cell, octaves):
        rng = random.Random(seed)
        self.size = 256
        self.table = [rng.random() for _ in range(self.size * self.size)]
        self.cell = cell
        self.octaves = octaves

    def _lattice(self, i, j):
        return self.table[(j % self.size) * self.size + (i % self.size)]

    def _single(self, x, y):
        i, j = math.floor(x), math.floor(y)
        fx, fy = x - i, y - j
        sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        a = self._lattice(i, j) + (self._lattice(i + 1, j) - self._lattice(i, j)) * sx
        b = self._lattice(i, j + 1) + (self._lattice(i + 1, j + 1) - self._lattice(i, j + 1)) * sx
        return a + (b - a) * sy

    def __call__(self, x, y):
        total, amplitude, scale, norm = 0.0, 1.0, 1.0 / self.cell, 0.0
        for _ in range(self.octaves):
            total += amplitude * self._single(x * scale, y * scale)
            norm += amplitude
            amplitude *= 0.5
            scale *= 2.0
        return total / norm


def ridge(seed, base, amplitude, waves):
    """A skyline: base height plus a sum of sines with seeded phases, one value per column."""
    rng = random.Random(seed)
    terms = [(rng.uniform(0, 2 * math.pi), wavelength, amplitude / (k + 1) ** 0.6)
             for k, wavelength in enumerate(waves)]
    return [base(x) + sum(a * math.sin(2 * math.pi * x / w + p) for p, w, a in terms) for x in range(WIDTH)]


def mix(c1, c2, t):
    t = max(0.0, min(1.0, t))
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


def shade(c, f):
    return tuple(v * f for v in c)


def background():
    texture = Noise2D(7, 24, 4)
    haze = Noise2D(11, 90, 3)

    # Far range: low at the left, a long high ridge behind the area block at the top right.
    def far_base(x):
        lift = math.exp(-((x - 655) / 260.0) ** 4)
        return 148 - 88 * lift

    far = ridge(3, far_base, 6, [210, 97, 53, 31, 17])
    # Wooded hills in front, above the keyboard block's heading.
    near = ridge(5, lambda x: 158 + 10 * math.sin(x / 140.0), 9, [260, 120, 61, 29, 13, 6])
    shore = 336  # the lake's far edge

    sky_top, sky_low = (150, 180, 222), (226, 196, 158)
    far_top, far_low = (58, 60, 98), (92, 94, 124)
    hill_dark, hill_light = (22, 44, 30), (48, 82, 48)
    water_deep, water_near = (30, 52, 86), (12, 24, 46)

    rows = []
    for y in range(HEIGHT):
        row = bytearray()
        for x in range(WIDTH):
            if y >= shore:
                # Water: the hills mirrored and darkened, broken by horizontal ripples.
                depth = (y - shore) / (HEIGHT - shore)
                ripple = texture(x * 0.25, y * 3.0)
                my = 2 * shore - y - int(6 * (ripple - 0.5))
                water = mix(water_deep, water_near, depth ** 0.8)
                if 0 <= my and my > near[x]:
                    mirrored = mix(hill_dark, hill_light, texture(x, my) - 0.2)
                    water = mix(water, shade(mirrored, 0.85), 0.7 * (1 - depth) ** 1.2)
                glint = max(0.0, ripple - 0.62) * 90 * (1 - depth)
                c = tuple(v + glint for v in water)
            elif y > near[x]:
                # Hills: textured woods, darker towards the shore.
                t = texture(x, y)
                down = (y - near[x]) / max(1.0, shore - near[x])
                c = shade(mix(hill_dark, hill_light, t * 1.3 - 0.25), 1.05 - 0.35 * down)
            elif y > far[x]:
                # Far range: hazy blue-violet, lighter towards its foot.
                t = (y - far[x]) / max(1.0, near[x] - far[x])
                c = mix(far_top, far_low, t)
                c = shade(c, 0.9 + 0.2 * texture(x * 0.6, y * 0.6))
            else:
                # Sky: blue above, warm towards the horizon, with faint cloud bands.
                t = y / 150.0
                c = mix(sky_top, sky_low, t ** 1.2)
                cloud = haze(x * 0.35, y * 2.2)
                c = mix(c, (236, 226, 214), max(0.0, cloud - 0.55) * 1.6)
            row += bytes(max(0, min(255, int(v + 0.5))) for v in c)
        rows.append(bytes(row))
    return b"".join(rows)


def write_jpeg(pixels, path):
    with tempfile.TemporaryDirectory() as tmp:
        ppm = os.path.join(tmp, "background.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT))
            f.write(pixels)
        if shutil.which("convert"):
            subprocess.run(["convert", ppm, "-strip", "-sampling-factor", "2x2", "-quality", "88", path],
                           check=True)
        elif shutil.which("cjpeg"):
            with open(path, "wb") as out:
                subprocess.run(["cjpeg", "-quality", "88", "-optimize", ppm], stdout=out, check=True)
        else:
            sys.exit("needs ImageMagick (convert) or libjpeg-turbo-progs (cjpeg)")


def icon_palette():
    # A 6 x 7 x 6 colour cube (252 entries) and four greys: 256 colours.
    palette = []
    for r in range(6):
        for g in range(7):
            for b in range(6):
                palette.append((r * 51, g * 255 // 6, b * 51))
    palette += [(64, 64, 64), (128, 128, 128), (192, 192, 192), (240, 240, 240)]
    return palette


def icon():
    palette = icon_palette()
    cache = {}

    def index(c):
        c = tuple(max(0, min(255, int(v + 0.5))) for v in c)
        if c not in cache:
            cache[c] = min(range(len(palette)),
                           key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], c)))
        return cache[c]

    cx, cy, radius = 90.0, 79.0, 70.0
    tilt = math.radians(20)
    rows = []
    for y in range(ICON_HEIGHT):
        row = bytearray([0])  # PNG filter type: none
        for x in range(ICON_WIDTH):
            dx, dy = (x + 0.5 - cx) / radius, (y + 0.5 - cy) / radius
            rr = dx * dx + dy * dy
            if rr > 1.0:
                c = (192, 192, 192) if rr < 1.06 else (240, 240, 240)
            else:
                dz = math.sqrt(1.0 - rr)
                # Rotate the view so the graticule shows a tilted globe.
                py = dy * math.cos(tilt) + dz * math.sin(tilt)
                pz = -dy * math.sin(tilt) + dz * math.cos(tilt)
                lat = math.degrees(math.asin(max(-1.0, min(1.0, -py))))
                lon = math.degrees(math.atan2(dx, pz))
                light = 0.55 + 0.45 * max(0.0, dx * -0.4 + dy * -0.5 + dz * 0.77)
                # Geoid undulation: a smooth bump, shown from blue (low) to green and yellow (high).
                bump = math.exp(-((lat - 15) / 28) ** 2 - ((lon - 20) / 35) ** 2)
                c = mix((20, 70, 170), (40, 170, 70), bump * 1.6)
                c = mix(c, (250, 220, 40), bump * 2.0 - 1.0)
                c = shade(c, light)
                if min(lat % 20, 20 - lat % 20) < 1.1 or min(lon % 20, 20 - lon % 20) < 1.1:
                    c = mix(c, (255, 255, 255), 0.6)
                if abs(lat - 15) < 2.5 and abs(lon - 20) < 2.5:
                    c = (255, 0, 0)
            row.append(index(c))
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", ICON_WIDTH, ICON_HEIGHT, 8, 3, 0, 0, 0)
    plte = b"".join(bytes(c) for c in palette)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"PLTE", plte) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def main():
    os.makedirs(OUT, exist_ok=True)
    write_jpeg(background(), os.path.join(OUT, "background.jpg"))
    with open(os.path.join(OUT, "icon.png"), "wb") as f:
        f.write(icon())


if __name__ == "__main__":
    main()
