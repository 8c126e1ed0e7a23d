#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the page tests' files into FOLDER: a random grid whose positions hit single-precision ties
(tie.grid) with its points (tie.points) and typed positions (tie.positions: six field texts a line), a grid
whose header overflows (bad.grid), one that is no grid (notgrid.grid), geoid models (a GeographicLib PGM of
the globe every 0.25 degrees, world.pgm, with points round it, world.points; an NTv2 file of two
sub-grids, two.gsb, and late.gsb, whose second sub-grid starts past its first 64 KiB) and, with --big, a grid of 3000 x 3000 nodes (big.grid) with 100,000 points on it
(big.points) and a PGM of the globe every minute, of EGM2008-1's size (huge.pgm, 466 MB)."""
import argparse
import math
import random
import struct
import sys
from array import array
from fractions import Fraction
from pathlib import Path

# The single-precision helpers of the cross builds' end-to-end set, which makes the same kind of ties.
sys.dont_write_bytecode = True  # no cache folder left in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "cross"))
from cases import dms, is_single, is_single_tie, single, text  # noqa: E402


def coordinate(rng, lo, hi, n):
    """A single in [lo, hi]: mostly one whose cell position (v - lo) / (hi - lo) x (n - 1) + 1 is a single
    tie, else anywhere, a few just outside."""
    r = rng.random()
    if r < 0.6:
        for _ in range(100):
            i = rng.randint(2, n - 2)
            e = i.bit_length() - 1
            pos = i + Fraction(2 * rng.randrange(0, 2 ** (23 - e)) + 1, 2 ** (24 - e))
            v = lo + (pos - 1) / (n - 1) * (hi - lo)
            if is_single(v) and is_single_tie((v - lo) / (hi - lo) * (n - 1) + 1):
                return v
    if r > 0.97:
        lo, hi = (hi, hi + 1) if rng.random() < 0.5 else (lo - 1, lo)
    return Fraction(single(float(lo + (hi - lo) * Fraction(rng.random()))))


def write_pgm(path, width, height, rng):
    """GeographicLib's PGM of the globe: rows from 90 N, columns from 0 E, big-endian 16-bit values. The
    values are a smooth swell with noise, a row made once and shifted from row to row."""
    row = array("H", (int(32768 + 20000 * math.sin(k * 2 * math.pi / width * 3)) + rng.randrange(0, 500)
                      for k in range(width + 64)))
    if sys.byteorder == "little":
        row.byteswap()
    raw = row.tobytes()
    with open(path, "wb") as f:
        f.write(b"P5\n# Description test globe\n# Offset -108\n# Scale 0.003\n%d %d\n65535\n" % (width, height))
        for k in range(height):
            shift = 2 * (k % 64)
            f.write(raw[shift:shift + 2 * width])


def write_ntv2(path, rng, grids):
    """An NTv2 file as geoid producers write it (N first in each record), little-endian, of the sub-grids
    (name, south, west, spacing, rows, columns) in grids."""
    out = bytearray()

    def name(text):
        out.extend(text.encode("ascii").ljust(8, b" "))

    def integer(key, v):
        name(key)
        out.extend(struct.pack("<ii", v, 0))

    def number(key, v):
        name(key)
        out.extend(struct.pack("<d", v))

    def text_record(key, v):
        name(key)
        name(v)

    integer("NUM_OREC", 11)
    integer("NUM_SREC", 11)
    integer("NUM_FILE", len(grids))
    text_record("GS_TYPE", "SECONDS")
    text_record("VERSION", "NTv2.0")
    text_record("SYSTEM_F", "GDA2020")
    text_record("SYSTEM_T", "AHD")
    for key in ("MAJOR_F", "MINOR_F", "MAJOR_T", "MINOR_T"):
        number(key, 6378137.0)
    for sub, south, west, step, rows, columns in grids:
        text_record("SUB_NAME", sub)
        text_record("PARENT", "NONE")
        text_record("CREATED", "")
        text_record("UPDATED", "")
        number("S_LAT", south * 3600.0)
        number("N_LAT", (south + (rows - 1) * step) * 3600.0)
        number("E_LONG", -(west + (columns - 1) * step) * 3600.0)
        number("W_LONG", -west * 3600.0)
        number("LAT_INC", step * 3600.0)
        number("LONG_INC", step * 3600.0)
        integer("GS_COUNT", rows * columns)
        for _ in range(rows):
            for _ in range(columns):
                out.extend(struct.pack("<ffff", rng.uniform(-40, 60), 0.25, 0.25, 0.25))
    name("END")
    out.extend(struct.pack("<d", 0.0))
    path.write_bytes(bytes(out))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--big", action="store_true")
    parser.add_argument("--seed", type=int, default=30)
    args = parser.parse_args()
    folder = Path(args.folder)
    folder.mkdir(parents=True, exist_ok=True)
    rng = random.Random(args.seed)

    # Near the equator and the prime meridian, where singles are fine enough for positions to fall on ties.
    dlat, dlon = Fraction(1, 8), Fraction(1, 16)
    nlat, nlon = rng.randint(90, 150), rng.randint(130, 260)
    south = -dlat * int(rng.uniform(8, 16) / dlat)
    west = -dlon * int(rng.uniform(8, 16) / dlon)
    north, east = south + dlat * (nlat - 1), west + dlon * (nlon - 1)
    with open(folder / "tie.grid", "w", newline="") as g:
        g.write(" ".join(text(x) for x in (south, north, west, east, dlat, dlon)) + "\n")
        for _ in range(nlat):
            g.write(" ".join("%.3f" % rng.uniform(-100, 100) for _ in range(nlon)) + "\n")
    with open(folder / "tie.points", "w", newline="") as p:
        for k in range(2000):
            end = "\r\n" if k % 5 == 0 else "\n"
            lat, lon = coordinate(rng, south, north, nlat), coordinate(rng, west, east, nlon)
            p.write(f"P{k} {text(lat)} {text(lon)} point {k}{end}")
    with open(folder / "tie.positions", "w", newline="") as p:
        for k in range(150):
            lat, lon = coordinate(rng, south, north, nlat), coordinate(rng, west, east, nlon)
            texts = [text(lat), "0", "0", text(lon), "0", "0"] if k % 3 else dms(lat) + dms(lon)
            p.write("\t".join(texts) + "\n")

    with open(folder / "bad.grid", "w", newline="") as g:
        g.write("10 1e5000 115 125 0.5 0.5\n1 2 3\n")
    with open(folder / "notgrid.grid", "w", newline="") as g:
        g.write("20 10 115 125 0.5 0.5\n1 2 3\n")

    write_pgm(folder / "world.pgm", 1440, 721, rng)
    with open(folder / "world.points", "w", newline="") as p:
        for k in range(500):
            lat = rng.choice([rng.uniform(-90, 90), rng.uniform(89, 90), rng.uniform(-90, -89)])
            lon = rng.choice([rng.uniform(-180, 360), rng.uniform(359.5, 360.5), rng.uniform(-0.5, 0.5)])
            p.write(f"W{k} {lat:.6f} {lon:.6f} world {k}\n")
    # A parent of 0.5 degrees over 20..30 N, 110..125 E and a finer sub-grid of 0.1 degrees inside it; the
    # same with a parent of 0.05 degrees, whose 163 KB put the second sub-grid's header past the first
    # 64 KiB of the file (late.gsb).
    write_ntv2(folder / "two.gsb", rng, (("PARENT", 20, 110, 0.5, 21, 31), ("FINE", 23, 114, 0.1, 31, 41)))
    write_ntv2(folder / "late.gsb", rng, (("PARENT", 20, 110, 0.05, 101, 101), ("FINE", 23, 114, 0.1, 31, 41)))

    if args.big:
        write_pgm(folder / "huge.pgm", 21600, 10801, rng)
        # 3000 x 3000 nodes: 10..39.99 N, 100..129.99 E every 0.01 degrees.
        with open(folder / "big.grid", "w", newline="") as g:
            g.write("10 39.99 100 129.99 0.01 0.01\n")
            row = [("%.3f" % rng.uniform(-100, 100)) for _ in range(3000 + 7)]
            for k in range(3000):
                shift = k % 7
                g.write(" ".join(row[shift:shift + 3000]) + "\n")
        with open(folder / "big.points", "w", newline="") as p:
            for k in range(100000):
                lat = rng.uniform(9.9, 40.1)
                lon = rng.uniform(99.9, 130.1)
                p.write(f"B{k} {lat:.6f} {lon:.6f} big {k}\r\n")


if __name__ == "__main__":
    main()
