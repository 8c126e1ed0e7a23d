#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the desktop icons of the hicolor theme from the window icon resources/icon.png.

The 180 x 158 picture is centred on a transparent 180 x 180 square, which is then resampled to each size by
area averaging (every output pixel is the coverage-weighted mean of the input pixels under it, in
premultiplied alpha). Writes packaging/icons/NxN.png as 8-bit RGBA PNGs; the install rules put them into
share/icons/hicolor/NxN/apps/ under the program's desktop id.

Python standard library only. The build does not run this script: the generated files are committed, and
tools/package_test.sh checks that they are what this script makes from the current icon.
Run it again after changing the icon:  python3 tools/make_icons.py [OUTPUT_FOLDER]
"""

import os
import struct
import sys
import zlib

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SOURCE = os.path.join(ROOT, "resources", "icon.png")
OUT = os.path.join(ROOT, "packaging", "icons")


def read_png(path):
    """Returns (width, height, rows of (r, g, b, a) tuples) for an 8-bit, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    pos, idat, palette, alpha = 8, b"", [], {}
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos : pos + 8])
        body = data[pos + 8 : pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace != 0 or colour not in (2, 3, 6):
                raise ValueError(f"{path}: only 8-bit non-interlaced palette, RGB or RGBA PNGs are read")
        elif kind == b"PLTE":
            palette = [tuple(body[i : i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            alpha = dict(enumerate(body))
        elif kind == b"IDAT":
            idat += body
    channels = {2: 3, 3: 1, 6: 4}[colour]
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1 : start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + predictor) & 255
        previous = line
        if colour == 3:
            rows.append([palette[k] + (alpha.get(k, 255),) for k in line])
        elif colour == 2:
            rows.append([tuple(line[i : i + 3]) + (255,) for i in range(0, stride, 3)])
        else:
            rows.append([tuple(line[i : i + 4]) for i in range(0, stride, 4)])
    return width, height, rows


def write_png(path, size, pixels):
    """Writes a size x size RGBA PNG; pixels is a list of rows of (r, g, b, a)."""
    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


def weights(source, target):
    """For each target index, the (source index, covered length) pairs of its span, in source pixels."""
    scale = source / target
    table = []
    for j in range(target):
        lo, hi = j * scale, (j + 1) * scale
        spans = []
        for i in range(int(lo), min(source, int(hi) + 1)):
            cover = min(hi, i + 1) - max(lo, i)
            if cover > 1e-12:
                spans.append((i, cover))
        table.append(spans)
    return table


def resample(square, side, size):
    """Area-averages a side x side premultiplied RGBA square (floats) to size x size, 8-bit straight RGBA."""
    table = weights(side, size)
    # Horizontal pass, then vertical, each as coverage-weighted means.
    rows = []
    for row in square:
        out = []
        for spans in table:
            total = sum(c for _, c in spans)
            out.append(tuple(sum(row[i][k] * c for i, c in spans) / total for k in range(4)))
        rows.append(out)
    result = []
    for spans in table:
        total = sum(c for _, c in spans)
        line = []
        for x in range(size):
            r, g, b, a = (sum(rows[i][x][k] * c for i, c in spans) / total for k in range(4))
            if a < 0.5 / 255:
                line.append((0, 0, 0, 0))
            else:
                line.append(tuple(min(255, int(v / a + 0.5)) for v in (r, g, b)) + (int(a * 255 + 0.5),))
        result.append(line)
    return result


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else OUT
    width, height, rows = read_png(SOURCE)
    side = max(width, height)
    left, top = (side - width) // 2, (side - height) // 2
    clear = (0.0, 0.0, 0.0, 0.0)
    square = [[clear] * side for _ in range(side)]
    for y, row in enumerate(rows):
        for x, (r, g, b, a) in enumerate(row):
            alpha = a / 255
            square[top + y][left + x] = (r * alpha, g * alpha, b * alpha, alpha)
    os.makedirs(out, exist_ok=True)
    for size in SIZES:
        write_png(os.path.join(out, f"{size}x{size}.png"), size, resample(square, side, size))


if __name__ == "__main__":
    main()
