#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The end-to-end set of the cross builds: the same runs of gridinterp-cli by the x86-64 Linux build and by
each other build (ARM64 under qemu, Windows under wine, WebAssembly under node), every output byte compared.

    cases.py WORK REFERENCE [--seed N] [--import PROGRAM] [--target NAME=COMMAND]...

REFERENCE is the x86-64 Linux gridinterp-cli; each COMMAND runs a cross build of it (split as a shell
would, the program's arguments appended). WORK is a scratch folder: the inputs are made there (seeded), and
each run runs there, by relative paths. With --import (the x86-64 gridinterp-import) and Debian's EGM96 in
proj-data, windows of EGM96 join the random grid.

The inputs hit single-precision ties: points whose cell position (v - south) / (north - south) x (n - 1) + 1
is exactly halfway between two singles, which an extended type that rounds differently from the x87 one
turns the other way. The tables of --table carry the same kind of positions in every angle form. Exit status 0 when every run of every target gave the reference's bytes.
"""
import argparse
import concurrent.futures
import os
import random
import shlex
import shutil
import struct
import subprocess
import sys
import time
from fractions import Fraction
from pathlib import Path

EGM96 = Path("/usr/share/proj/egm96_15.gtx")


def single(x):
    """The single nearest to the double x."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def is_single(v):
    """Whether the Fraction v is a finite single exactly."""
    return v == 0 or (abs(v) < 2**100 and Fraction(single(float(v))) == v and Fraction(float(v)) == v)


def is_single_tie(v):
    """Whether the positive Fraction v lies exactly halfway between two neighbouring singles."""
    e = 0
    while Fraction(2) ** (e + 1) <= v:
        e += 1
    while Fraction(2) ** e > v:
        e -= 1
    half_ulp = Fraction(2) ** (e - 24)
    q = v / half_ulp
    return q.denominator == 1 and q.numerator % 2 == 1


def text(v):
    """Decimal text of the single v that reads back to it (nine significant digits)."""
    return "%.9g" % float(v)


class Grid:
    def __init__(self, south, north, west, east, dlat, dlon):
        self.south, self.north, self.west, self.east = map(Fraction, (south, north, west, east))
        self.dlat, self.dlon = Fraction(dlat), Fraction(dlon)
        self.nlat = int((self.north - self.south) / self.dlat) + 1
        self.nlon = int((self.east - self.west) / self.dlon) + 1

    def position(self, v, lo, hi, n):
        return (v - lo) / (hi - lo) * (n - 1) + 1


def tie_coordinate(rng, lo, hi, n):
    """A single v in [lo, hi] whose position is a single tie, or None after a few tries. A position
    i + (2r + 1) x 2^(e - 24) between i and i + 1 (2^e <= i < 2^(e+1)) is halfway between two singles; the
    coordinate it comes from is a single when it is small enough for its bits (south and west bounds below
    zero make many so)."""
    for _ in range(100):
        i = rng.randint(2, n - 2)
        e = i.bit_length() - 1
        pos = i + Fraction(2 * rng.randrange(0, 2 ** (23 - e)) + 1, 2 ** (24 - e))
        v = lo + (pos - 1) / (n - 1) * (hi - lo)
        if is_single(v) and is_single_tie(Grid.position(None, v, lo, hi, n)):
            return v
    return None


def random_coordinate(rng, lo, hi):
    return Fraction(single(float(lo + (hi - lo) * Fraction(rng.random()))))


def coordinates(rng, lo, hi, n, count):
    """count singles in [lo, hi]: most of them ties, the rest anywhere, a few just outside."""
    out = []
    while len(out) < count:
        r = rng.random()
        if r < 0.6:
            v = tie_coordinate(rng, lo, hi, n)
            if v is None:
                v = random_coordinate(rng, lo, hi)
        elif r < 0.97:
            v = random_coordinate(rng, lo, hi)
        else:
            v = random_coordinate(rng, hi, hi + 1) if rng.random() < 0.5 else random_coordinate(rng, lo - 1, lo)
        out.append(v)
    return out


def dms(v):
    """Degrees, minutes and seconds texts of the decimal degrees v (seconds with up to 4 decimals)."""
    sign = "-" if v < 0 else ""
    v = abs(float(v))
    d = int(v)
    m = int((v - d) * 60)
    s = (v - d - m / 60) * 3600
    return [sign + str(d), str(m), ("%.4f" % s).rstrip("0").rstrip(".")]


def write_points_and_positions(rng, grid, folder, prefix, count):
    """PREFIX.points (name, latitude, longitude, free text), PREFIX-h.points (free text starting with a
    height), PREFIX.positions (lines of 2, 4 and 6 texts and blank lines), PREFIX-h.positions (the same with a
    height as last text)."""
    lats = coordinates(rng, grid.south, grid.north, grid.nlat, count)
    lons = coordinates(rng, grid.west, grid.east, grid.nlon, count)
    heights = ["%.3f" % rng.uniform(-150, 250) for _ in range(count)]
    with open(folder / f"{prefix}.points", "w", newline="") as p, open(folder / f"{prefix}-h.points", "w", newline="") as ph:
        for k, (lat, lon, h) in enumerate(zip(lats, lons, heights)):
            end = "\r\n" if k % 5 == 0 else "\n"
            p.write(f"P{k} {text(lat)} {text(lon)} point {k}{end}")
            ph.write(f"H{k} {text(lat)} {text(lon)} {h} point {k}{end}")
    with open(folder / f"{prefix}.positions", "w", newline="") as pos, open(folder / f"{prefix}-h.positions", "w", newline="") as posh:
        for k, (lat, lon, h) in enumerate(zip(lats, lons, heights)):
            shape = k % 7
            if shape < 4:
                texts = [text(lat), text(lon)]
            elif shape < 6:
                texts = dms(lat) + dms(lon)
            else:
                d1, m1, _ = dms(lat)
                d2, m2, _ = dms(lon)
                texts = [d1, m1, d2, m2]
            pos.write(" ".join(texts) + "\n")
            posh.write(" ".join(texts + [h]) + "\n")
            if k % 97 == 0:
                pos.write("\n")
                posh.write("\n")


def angle_text(v, form, positive, negative):
    """The single v as a table writes an angle: decimal degrees signed or with a hemisphere letter after
    them, or degrees, minutes and seconds or decimal minutes with the letter."""
    letter = negative if v < 0 else positive
    if form == 0:
        return text(v)
    if form == 1:
        return text(abs(v)) + letter
    d, m, sec = dms(abs(v))
    if form == 2:
        return f"{d}\u00b0{m}'{sec}\"{letter}"
    minutes = "%.6f" % ((abs(float(v)) - int(d)) * 60)
    return f"{letter} {d}:{minutes.rstrip('0').rstrip('.')}"


def write_tables(rng, grid, folder, prefix, count):
    """PREFIX.csv: a receiver's CSV (a comment, a header, every angle form, an ellipsoidal height, CR LF on
    some rows, a few rows outside the grid); PREFIX-eu.csv: the same positions in decimal degrees with
    semicolons and decimal commas."""
    lats = coordinates(rng, grid.south, grid.north, grid.nlat, count)
    lons = coordinates(rng, grid.west, grid.east, grid.nlon, count)
    with open(folder / f"{prefix}.csv", "w", newline="", encoding="utf-8") as t, \
            open(folder / f"{prefix}-eu.csv", "w", newline="", encoding="utf-8") as eu:
        t.write("# rover export\nName,Latitude,Longitude,Ellipsoidal height,Code\n")
        eu.write("Punkt;Breite;L\u00e4nge;H\r\n")
        for k, (lat, lon) in enumerate(zip(lats, lons)):
            end = "\r\n" if k % 3 == 0 else "\n"
            h = "%.3f" % rng.uniform(-150, 250)
            form = k % 4
            t.write(f"T{k},{angle_text(lat, form, 'N', 'S')},{angle_text(lon, form, 'E', 'W')},{h},C{k % 5}{end}")
            eu.write(f"T{k};{text(lat).replace('.', ',')};{text(lon).replace('.', ',')};{h.replace('.', ',')}\r\n")


def write_random_grid(rng, folder):
    """tie.grid: a random grid near the equator and the prime meridian, where the input singles are fine
    enough for positions beyond 64 to fall on ties; its heights random with 3 decimals."""
    dlat = rng.choice([Fraction(1, 4), Fraction(1, 8)])
    dlon = rng.choice([Fraction(1, 4), Fraction(1, 8), Fraction(1, 16)])
    nlat = rng.randint(90, 150)
    nlon = rng.randint(130, 260)
    south = -dlat * int(rng.uniform(8, 16) / dlat)
    west = -dlon * int(rng.uniform(8, 16) / dlon)
    grid = Grid(south, south + dlat * (nlat - 1), west, west + dlon * (nlon - 1), dlat, dlon)
    with open(folder / "tie.grid", "w", newline="") as g:
        g.write(" ".join(text(x) for x in (grid.south, grid.north, grid.west, grid.east, dlat, dlon)) + "\n")
        for _ in range(nlat):
            g.write(" ".join("%.3f" % rng.uniform(-100, 100) for _ in range(nlon)) + "\n")
    return grid


def write_models(rng, folder, grid, count):
    """The tie grid's nodes as geoid models: tie.gtx (NOAA GTX), tie.bin (NGS .bin, little-endian), tie.gsb
    (NTv2, big-endian, N first in each record, rows from the south and each row from the east); and a random
    whole-globe PGM at 2 degrees with nodes on the poles, globe.pgm, with globe.positions anywhere on it
    (longitudes from -540 to 540), the seam, the poles and the rows beside them included."""
    values = open(folder / "tie.grid").read().split()[6:]
    rows = [[struct.unpack(">f", struct.pack(">f", float(v)))[0] for v in values[r * grid.nlon:(r + 1) * grid.nlon]]
            for r in range(grid.nlat)][::-1]  # from the south
    head = (float(grid.south), float(grid.west), float(grid.dlat), float(grid.dlon))
    with open(folder / "tie.gtx", "wb") as f:
        f.write(struct.pack(">4d2i", *head, grid.nlat, grid.nlon))
        f.write(b"".join(struct.pack(">f", v) for row in rows for v in row))
    with open(folder / "tie.bin", "wb") as f:
        f.write(struct.pack("<4d3i", *head, grid.nlat, grid.nlon, 1))
        f.write(b"".join(struct.pack("<f", v) for row in rows for v in row))
    with open(folder / "tie.gsb", "wb") as f:
        record = lambda name, fmt, *v: f.write(name.ljust(8).encode() + struct.pack(fmt, *v))
        name8 = lambda name, v: f.write(name.ljust(8).encode() + v.ljust(8).encode())
        for name, v in (("NUM_OREC", 11), ("NUM_SREC", 11), ("NUM_FILE", 1)):
            record(name, ">ii", v, 0)
        for name, v in (("GS_TYPE", "SECONDS"), ("VERSION", "NTv2.0"), ("SYSTEM_F", "A"), ("SYSTEM_T", "B")):
            name8(name, v)
        for name in ("MAJOR_F", "MINOR_F", "MAJOR_T", "MINOR_T"):
            record(name, ">d", 6378137.0)
        for name, v in (("SUB_NAME", "TIE"), ("PARENT", "NONE"), ("CREATED", ""), ("UPDATED", "")):
            name8(name, v)
        for name, v in (("S_LAT", grid.south), ("N_LAT", grid.north), ("E_LONG", -grid.east), ("W_LONG", -grid.west),
                        ("LAT_INC", grid.dlat), ("LONG_INC", grid.dlon)):
            record(name, ">d", float(v * 3600))
        record("GS_COUNT", ">ii", grid.nlat * grid.nlon, 0)
        for row in rows:
            for v in reversed(row):
                f.write(struct.pack(">4f", v, 0.5, 0.25, 0.125))
        record("END", ">d", 0.0)
    width, height = 180, 91
    with open(folder / "globe.pgm", "wb") as f:
        f.write(b"P5\n# Offset -108\n# Scale 0.003\n%d %d\n65535\n" % (width, height))
        poles = (rng.randrange(65536), rng.randrange(65536))
        for r in range(height):
            for c in range(width):
                v = poles[0] if r == 0 else poles[1] if r == height - 1 else rng.randrange(65536)
                f.write(struct.pack(">H", v))
    with open(folder / "globe.positions", "w", newline="") as f:
        for k in range(count):
            lat = single(rng.uniform(-90, 90)) if k % 4 else rng.choice([90, -90, 89.5, -89.5, 88, -88.75])
            lon = single(rng.uniform(-540, 540)) if k % 3 else rng.choice([0, 360, -180, 180, 358.5, -1.25, 720])
            f.write(f"{text(lat)} {text(lon)}\n")


def runs(grid_sets):
    """Every run: (name, arguments, standard input file or None, files it writes). A run takes several
    steps where it can (a method, then another), so that few processes cover every method and form."""
    out = []
    for g in grid_sets:
        grid = f"{g}.grid"
        methods = lambda step: step + ["--method", "cubic"] + step + ["--method", "biquadratic"] + step
        out.append((f"{g} batch, each method", ["--grid", grid, "--points", f"{g}.points"]
                    + ["--output", "b1.txt", "--method", "cubic", "--output", "b2.txt", "--method", "biquadratic", "--output", "b3.txt"],
                    None, ["b1.txt", "b2.txt", "b3.txt"]))
        for method in ("bilinear", "cubic", "biquadratic"):
            out.append((f"{g} explain-to {method}", ["--grid", grid, "--method", method, "--points", f"{g}.points", "--output", "out.txt", "--explain-to", "why.csv"], None, ["out.txt", "why.csv"]))
        out.append((f"{g} positions, each method", ["--grid", grid] + methods(["--positions", f"{g}.positions"]), None, []))
        out.append((f"{g} explain, each method", ["--grid", grid, "--explain"] + methods(["--positions", f"{g}.positions"]), None, []))
        for conversion in ("--to-orthometric", "--to-ellipsoidal"):
            out.append((f"{g} {conversion} positions, each method", ["--grid", grid, conversion] + methods(["--positions", f"{g}-h.positions"]), None, []))
            out.append((f"{g} {conversion} explain", ["--grid", grid, conversion, "--explain", "--method", "cubic", "--positions", f"{g}-h.positions"], None, []))
            out.append((f"{g} {conversion} batch, each method", ["--grid", grid, conversion, "--points", f"{g}-h.points"]
                        + ["--output", "c1.txt", "--method", "cubic", "--output", "c2.txt", "--method", "biquadratic", "--output", "c3.txt"],
                        None, ["c1.txt", "c2.txt", "c3.txt"]))
        out.append((f"{g} table, each method", ["--grid", grid] + methods(["--table", f"{g}.csv"]), None, []))
        out.append((f"{g} table converted to files", ["--grid", grid, "--to-orthometric", "--decimals", "4", "--table-to", "t1.csv", "--table", f"{g}.csv",
                                                      "--method", "cubic", "--table-to", "t2.csv", "--table", f"{g}-eu.csv"], None, ["t1.csv", "t2.csv"]))
        out.append((f"{g} table from standard input", ["--grid", grid, "--method", "biquadratic", "--to-ellipsoidal", "--table", "-"], f"{g}-eu.csv", []))
        out.append((f"{g} positions from standard input", ["--grid", grid, "--positions", "-"], f"{g}.positions", []))
        out.append((f"{g} results between positions on standard output", ["--grid", grid, "--position", "1", "0", "0", "1", "0", "0", "--points", f"{g}.points", "--output", "-", "--position", "2", "0", "0", "2", "0", "0"], None, []))
        out.append((f"{g} single positions", ["--grid", grid, "--position", "1", "2", "3", "4", "5", "6", "--trace", "--position", "0.5", "", "", "0.25", "", ""], None, []))
    # Models: the tie grid's nodes in three formats, read as the platform reads them (mapped, or in pages
    # where it maps no files), and a whole-globe PGM across its seam and poles.
    for model in ("tie.gtx", "tie.bin", "tie.gsb"):
        out.append((f"model {model} positions, each method", ["--model", model] + methods(["--positions", "tie.positions"]), None, []))
    out.append(("model tie.gsb explain and batch", ["--model", "tie.gsb", "--explain", "--method", "cubic", "--positions", "tie.positions",
                                                    "--points", "tie.points", "--output", "m.txt"], None, ["m.txt"]))
    out.append(("model globe.pgm, each method", ["--model", "globe.pgm"] + methods(["--positions", "globe.positions"]), None, []))
    out.append(("model globe.pgm explain", ["--model", "globe.pgm", "--explain"] + methods(["--positions", "globe.positions"]), None, []))
    out.append(("model that is none", ["--model", "tie.points", "--position", "1", "0", "0", "1", "0", "0"], None, []))
    # Failures: the messages are the Linux build's on every platform.
    g = grid_sets[0]
    out.append(("missing grid", ["--grid", "missing.grid", "--position", "1", "0", "0", "1", "0", "0"], None, []))
    out.append(("missing positions file", ["--grid", f"{g}.grid", "--positions", "missing.positions"], None, []))
    out.append(("missing points file", ["--grid", f"{g}.grid", "--points", "missing.points", "--output", "out.txt"], None, []))
    out.append(("output into a missing folder", ["--grid", f"{g}.grid", "--points", f"{g}.points", "--output", "nofolder/out.txt"], None, []))
    out.append(("folder as grid", ["--grid", "afolder"], None, []))
    if Path("/dev/full").exists():
        out.append(("results on a full disk", ["--grid", f"{g}.grid", "--points", f"{g}.points", "--output", "/dev/full"], None, []))
    out.append(("not a number", ["--grid", f"{g}.grid", "--to-orthometric", "--position", "1", "0", "0", "1", "0", "0", "x1"], None, []))
    # Names beyond ASCII, read and written whole (on Windows, through the UTF-16 command line): two names
    # that one code page would make one (Müller, Möller) stay two files.
    out.append(("names beyond ASCII", ["--grid", "grün.grid", "--points", "Müller.points", "--output", "Müller.txt",
                                       "--points", "Möller.points", "--output", "Möller.txt", "--explain-to", "résultats.csv",
                                       "--positions", "Ωmega.positions"], None, ["Müller.txt", "Möller.txt", "résultats.csv"]))
    out.append(("a missing name beyond ASCII", ["--grid", "grün.grid", "--points", "Mœller.points", "--output", "résultats.txt"], None, ["résultats.txt"]))
    return out


def write_names_beyond_ascii(folder, grid_sets):
    """The input files of the runs "names beyond ASCII": copies of the first grid set's files, the two point
    files of different grid sets where there are two (else the second one's points reversed)."""
    g = grid_sets[0]
    other = grid_sets[1] if len(grid_sets) > 1 else None
    shutil.copyfile(folder / f"{g}.grid", folder / "grün.grid")
    shutil.copyfile(folder / f"{g}.points", folder / "Müller.points")
    shutil.copyfile(folder / f"{g}.positions", folder / "Ωmega.positions")
    if other:
        shutil.copyfile(folder / f"{other}.points", folder / "Möller.points")
    else:
        lines = (folder / f"{g}.points").read_bytes().splitlines(keepends=True)
        (folder / "Möller.points").write_bytes(b"".join(reversed(lines)))


# Runs that name a POSIX device by its path, which a Windows program cannot open (there, the full disk is
# checked under standard output only).
POSIX_PATH_CASES = {"results on a full disk"}


def run(command, args, stdin, folder, env, stdout_path=None):
    with open(folder / stdin if stdin else os.devnull, "rb") as inp:
        out = open(stdout_path, "wb") if stdout_path else subprocess.PIPE
        try:
            p = subprocess.run(command + args, stdin=inp, stdout=out, stderr=subprocess.PIPE, cwd=folder, env=env, timeout=180)
        except subprocess.TimeoutExpired:
            return "timed out after 180 s", b"", b""
        finally:
            if stdout_path:
                out.close()
    return p.returncode, (p.stdout or b""), p.stderr


def outcome(command, args, stdin, written, folder, env):
    for f in written:
        (folder / f).unlink(missing_ok=True)
    code, out, err = run(command, args, stdin, folder, env)
    files = {f: (folder / f).read_bytes() if (folder / f).exists() else None for f in written}
    return {"exit": code, "stdout": out, "stderr": err, "files": files}


def first_difference(a, b):
    for k, (x, y) in enumerate(zip(a, b)):
        if x != y:
            line = a[:k].count(b"\n") + 1
            start = a.rfind(b"\n", 0, k) + 1
            mine, theirs = a[start:a.find(b"\n", k)], b[start:b.find(b"\n", k)]
            return f"line {line}: {mine!r} against {theirs!r}"
    return f"lengths {len(a)} and {len(b)}"


def compare(name, ref, got):
    problems = []
    for key in ("exit", "stdout", "stderr"):
        if ref[key] != got[key]:
            detail = "" if key == "exit" else ": " + first_difference(got[key], ref[key])
            problems.append(f"{key} differs{detail}" if key != "exit" else f"exit {got[key]}, expected {ref[key]}")
    for f, data in ref["files"].items():
        if got["files"].get(f) != data:
            other = got["files"].get(f)
            problems.append(f"{f} differs" + (": " + first_difference(other, data) if other is not None and data is not None else " (missing on one side)"))
    return problems


class LockHolder:
    """Holds the write lock of a file as another process would: on Linux (for the Linux and ARM64 builds,
    whose locks qemu hands to the kernel) a process with a POSIX record lock, which conflicts with the open
    file description locks the program takes; for Windows a Windows process that opens the file for writing
    with a share mode that lets others read, none write."""

    def __init__(self, command, path, folder, env):
        self.process = subprocess.Popen(command + [str(path)], stdout=subprocess.PIPE, cwd=folder, env=env)
        self.process.stdout.readline()  # "locked"

    def close(self):
        self.process.kill()
        self.process.wait()


LINUX_HOLDER = [sys.executable, "-c", "import fcntl, os, sys, time\n"
                "fd = os.open(sys.argv[1], os.O_RDWR)\nfcntl.lockf(fd, fcntl.LOCK_EX)\n"
                "print('locked', flush=True)\ntime.sleep(600)\n"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("work")
    parser.add_argument("reference")
    parser.add_argument("--seed", type=int, default=28)
    parser.add_argument("--count", type=int, default=3000)
    parser.add_argument("--import", dest="importer")
    parser.add_argument("--target", action="append", default=[], help="NAME=COMMAND")
    parser.add_argument("--windows-holder", help="COMMAND of a Windows program that holds a file's write lock")
    parser.add_argument("--no-locks", action="append", default=[], help="a target without file locks")
    a = parser.parse_args()

    folder = Path(a.work).resolve()
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "afolder").mkdir(exist_ok=True)
    rng = random.Random(a.seed)
    grid_sets = ["tie"]
    grid = write_random_grid(rng, folder)
    write_points_and_positions(rng, grid, folder, "tie", a.count)
    write_tables(rng, grid, folder, "tie", a.count)
    write_models(rng, folder, grid, a.count)
    if a.importer and EGM96.exists():
        # Two windows of EGM96: one near the equator and Greenwich (ties beyond position 64), one at random.
        s, w = rng.randint(-20, 10), rng.randint(-20, 10)
        boxes = [("egm", -10, 20, -10, 25), ("egmr", s + 20, s + 45, w + 100, w + 140)]
        for name, south, north, west, east in boxes:
            subprocess.run([a.importer, str(EGM96), str(folder / f"{name}.grid"), "--bbox", str(south), str(north), str(west), str(east)],
                           check=True, stdout=subprocess.DEVNULL)
            g = Grid(south, north, west, east, Fraction(1, 4), Fraction(1, 4))
            write_points_and_positions(rng, g, folder, name, a.count)
            write_tables(rng, g, folder, name, a.count)
            grid_sets.append(name)

    write_names_beyond_ascii(folder, grid_sets)
    # A UTF-8 locale, so that wine gives the Windows program the names beyond ASCII as the files are named.
    env = dict(os.environ, WINEDEBUG="-all", LC_ALL="C.UTF-8")
    reference = [str(Path(a.reference).resolve())]
    targets = [(t.split("=", 1)[0], shlex.split(t.split("=", 1)[1])) for t in a.target]
    cases = runs(grid_sets)
    started = time.monotonic()
    expected = {name: outcome(reference, args, stdin, written, folder, env) for name, args, stdin, written in cases}
    inputs = [f for f in folder.iterdir() if f.is_file()]

    def check(name, command):
        """Every run of one target, in a folder of its own (the targets run side by side): (runs, failures)."""
        t0 = time.monotonic()
        place = folder / name
        place.mkdir(exist_ok=True)
        (place / "afolder").mkdir(exist_ok=True)
        for f in inputs:
            (place / f.name).unlink(missing_ok=True)
            os.link(f, place / f.name)
        total = failures = 0
        for case, args, stdin, written in cases:
            if name == "windows" and case in POSIX_PATH_CASES:
                continue
            total += 1
            got = outcome(command, args, stdin, written, place, env)
            if got["exit"] != expected[case]["exit"] and not got["stdout"] and not got["stderr"]:
                # The programs say why whenever they fail; a run that ends with no word at all is the
                # emulator's (wine or qemu failing to start a process on a busy machine): run it again once.
                print(f"{name}: {case}: ended {got['exit']} without a word; run again", flush=True)
                got = outcome(command, args, stdin, written, place, env)
            problems = compare(case, expected[case], got)
            if problems:
                failures += 1
                print(f"{name}: {case}: " + "; ".join(problems), flush=True)
        # A full disk under standard output, where the platform has /dev/full.
        if Path("/dev/full").exists():
            total += 1
            args = ["--grid", "tie.grid", "--positions", "tie.positions"]
            ref = run(reference, args, None, folder, env, "/dev/full")
            got = run(command, args, None, place, env, "/dev/full")
            if ref != got:
                failures += 1
                print(f"{name}: standard output on a full disk: exit {got[0]} {got[2]!r}, expected exit {ref[0]} {ref[2]!r}", flush=True)
        # Standard output redirected to a file (on Windows a disk handle, whose identity wine does not give).
        for case, args in (("positions to standard output on a file", ["--grid", "tie.grid", "--positions", "tie.positions"]),
                           ("results to standard output on a file", ["--grid", "tie.grid", "--points", "tie.points", "--output", "-"]),
                           ("table to standard output on a file", ["--grid", "tie.grid", "--table", "tie.csv"])):
            total += 1
            ref = run(reference, args, None, folder, env, folder / "standard-output.txt")
            got = run(command, args, None, place, env, place / "standard-output.txt")
            ref_bytes = (folder / "standard-output.txt").read_bytes()
            got_bytes = (place / "standard-output.txt").read_bytes()
            if ref != got or ref_bytes != got_bytes:
                failures += 1
                detail = "" if ref_bytes == got_bytes else "; the file differs: " + first_difference(got_bytes, ref_bytes)
                print(f"{name}: {case}: exit {got[0]} {got[2]!r}, expected exit {ref[0]} {ref[2]!r}{detail}", flush=True)
        # A grid file and an output file another process holds the write lock on.
        holder = a.windows_holder if name == "windows" else None
        if name not in a.no_locks:
            for case, args in (("locked grid", ["--grid", "locked.grid", "--position", "1", "0", "0", "1", "0", "0"]),
                               ("locked output", ["--grid", "tie.grid", "--points", "tie.points", "--output", "locked.grid"])):
                (place / "locked.grid").write_bytes((folder / "tie.grid").read_bytes())
                total += 1
                h = LockHolder(LINUX_HOLDER, "locked.grid", place, env)
                ref = outcome(reference, args, None, [], place, env)
                h.close()
                h = LockHolder(shlex.split(holder) if holder else LINUX_HOLDER, "locked.grid", place, env)
                got = outcome(command, args, None, [], place, env)
                h.close()
                problems = compare(case, ref, got)
                if problems or (place / "locked.grid").read_bytes() != (folder / "tie.grid").read_bytes():
                    failures += 1
                    print(f"{name}: {case}: " + ("; ".join(problems) or "the locked file changed"), flush=True)
        print(f"{name}: {len(cases)} runs and the fault runs in {time.monotonic() - t0:.1f} s", flush=True)
        return total, failures

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, os.cpu_count() or 1)) as pool:
        results = list(pool.map(lambda t: check(*t), targets))
    total = sum(r[0] for r in results)
    failures = sum(r[1] for r in results)
    sys.stdout.flush()
    print(f"cross builds: {total - failures} of {total} runs gave the reference's bytes "
          f"({len(cases)} runs a target, {time.monotonic() - started:.1f} s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
