#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the page tests' files into FOLDER: a random grid whose positions hit single-precision ties
(tie.grid) with its points (tie.points) and typed positions (tie.positions: six field texts a line), a grid
whose header overflows (bad.grid), one that is no grid (notgrid.grid), and, with --big, a grid of
3000 x 3000 nodes (big.grid) with 100,000 points on it (big.points)."""
import argparse
import random
import sys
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

    if args.big:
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
