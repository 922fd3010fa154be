#!/usr/bin/env python3
"""Writes the view's tool cursors as small 32x32 PNG files into res/cursors/.

Each cursor is a black-outlined white drawing on a transparent ground: a cross hair at the hot
spot (the centre) and, in the lower right quarter, a sign of the tool. Run from the project
root; the output is committed with the script.
"""
import math
import os
import struct
import zlib

SIZE = 32
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res", "cursors")


def png(pixels):
    """An RGBA PNG file of rows of R, G, B, A bytes."""
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", len(pixels[0]) // 4, len(pixels), 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


class Canvas:
    def __init__(self):
        self.mask = [[0] * SIZE for _ in range(SIZE)]

    def dot(self, x, y):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.mask[y][x] = 1

    def line(self, x0, y0, x1, y1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.dot(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps))

    def circle(self, cx, cy, r, filled=False):
        for y in range(SIZE):
            for x in range(SIZE):
                d = math.hypot(x - cx, y - cy)
                if (filled and d <= r) or abs(d - r) < 0.6:
                    self.dot(x, y)

    def box(self, x0, y0, x1, y1):
        self.line(x0, y0, x1, y0)
        self.line(x1, y0, x1, y1)
        self.line(x1, y1, x0, y1)
        self.line(x0, y1, x0, y0)

    def pixels(self):
        rows = []
        for y in range(SIZE):
            row = []
            for x in range(SIZE):
                if self.mask[y][x]:
                    row += [255, 255, 255, 255]
                elif any(self.mask[yy][xx] for yy in range(max(y - 1, 0), min(y + 2, SIZE))
                         for xx in range(max(x - 1, 0), min(x + 2, SIZE))):
                    row += [0, 0, 0, 255]
                else:
                    row += [0, 0, 0, 0]
            rows.append(row)
        return rows


def sign(c, kind, n):
    """The tool's sign in the quarter 18..30."""
    if kind == "zoom":
        c.circle(23, 23, 5)
        c.line(28, 28, 30, 30)
        c.line(21, 23, 25, 23)
        if n % 2 == 0:
            c.line(23, 21, 23, 25)
    elif kind == "glass":
        c.circle(23, 23, 5)
        c.line(27, 27, 30, 30)
    elif kind == "pan":
        c.line(19, 24, 29, 24)
        c.line(24, 19, 24, 29)
        for dx, dy in ((-1, -1), (1, 1)):
            c.line(24 + dx * 5, 24, 24 + dx * 3, 22)
            c.line(24, 24 + dy * 5, 22, 24 + dy * 3)
    elif kind == "window":
        c.circle(24, 24, 5)
        c.circle(24, 24, 3, filled=True) if n % 2 else c.line(24, 19, 24, 29)
    elif kind == "resize":
        a = (n % 8) * math.pi / 4
        c.line(round(24 - 5 * math.cos(a)), round(24 - 5 * math.sin(a)),
               round(24 + 5 * math.cos(a)), round(24 + 5 * math.sin(a)))
    elif kind == "letter":
        # A box with n small bars: one picture per marker.
        c.box(19, 19, 29, 29)
        for i in range(n % 6 + 1):
            c.line(21 + i, 21, 21 + i, 27)
    else:
        # Shape tools: a polyline whose corners depend on the number.
        pts = [(19 + (n * 7 + i * 5) % 11, 19 + (n * 3 + i * 7) % 11) for i in range(3)]
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            c.line(x0, y0, x1, y1)


KINDS = {60555: "zoom", 60556: "zoom", 60553: "glass", 60576: "glass", 60551: "pan",
         60550: "pan", 60615: "pan", 60557: "window", 60558: "window", 60614: "window",
         60611: "window", 60612: "window", 60613: "window", 60617: "window", 60618: "zoom"}
for i in range(60711, 60719):
    KINDS[i] = "resize"
for i in range(60719, 60726):
    KINDS[i] = "letter"

IDS = ([60550, 60551, 60552, 60553, 60554, 60555, 60556, 60557, 60558, 60559, 60560, 60561,
        60562, 60563, 60564, 60566, 60567, 60568, 60569, 60570, 60571, 60572, 60573, 60574,
        60575, 60576, 60577, 60578, 60579, 60611, 60612, 60613, 60614, 60615, 60617, 60618] +
       list(range(60711, 60731)))


def main():
    os.makedirs(OUT, exist_ok=True)
    for n in IDS:
        c = Canvas()
        c.line(4, 15, 12, 15)
        c.line(18, 15, 26, 15)
        c.line(15, 4, 15, 12)
        c.line(15, 18, 15, 26)
        sign(c, KINDS.get(n, "shape"), n)
        with open(os.path.join(OUT, "%d.png" % n), "wb") as f:
            f.write(png(c.pixels()))


if __name__ == "__main__":
    main()
