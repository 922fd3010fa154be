#!/usr/bin/env python3
"""Writes the view menu's pictures as 24x22 PNG files into res/menu/.

Each tool has a normal picture (a dark drawing on a transparent ground) and, where the menu
shows one, a checked picture (the same drawing on a pale blue box). Run from the project root;
the output is committed with the script.
"""
import math
import os
import struct
import zlib

W, H = 24, 22
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res", "menu")


def png(rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


class Canvas:
    def __init__(self):
        self.mask = [[0] * W for _ in range(H)]

    def dot(self, x, y):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < W and 0 <= y < H:
            self.mask[y][x] = 1

    def line(self, x0, y0, x1, y1):
        steps = int(max(abs(x1 - x0), abs(y1 - y0), 1))
        for i in range(steps + 1):
            self.dot(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)

    def poly(self, points, closed=False):
        for a, b in zip(points, points[1:] + (points[:1] if closed else [])):
            self.line(*a, *b)

    def ellipse(self, cx, cy, rx, ry, filled=False):
        for y in range(H):
            for x in range(W):
                d = math.hypot((x - cx) / rx, (y - cy) / ry)
                if (filled and d <= 1.0) or abs(d - 1.0) < 0.5 / max(rx, ry) * 2:
                    self.dot(x, y)

    def box(self, x0, y0, x1, y1, filled=False):
        if filled:
            for y in range(y0, y1 + 1):
                self.line(x0, y, x1, y)
        else:
            self.poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], closed=True)

    def rows(self, checked):
        out = []
        for y in range(H):
            row = []
            for x in range(W):
                if self.mask[y][x]:
                    row += [20, 40, 90, 255]
                elif checked and (x in (0, W - 1) or y in (0, H - 1)):
                    row += [50, 110, 200, 255]
                elif checked:
                    row += [200, 220, 250, 255]
                else:
                    row += [0, 0, 0, 0]
            out.append(row)
        return out


def arrow(c, x0, y0, x1, y1):
    c.line(x0, y0, x1, y1)
    a = math.atan2(y1 - y0, x1 - x0)
    for s in (2.6, -2.6):
        c.line(x1, y1, x1 - 5 * math.cos(a + s / 5), y1 - 5 * math.sin(a + s / 5))


def draw(kind):
    c = Canvas()
    if kind == "fast":
        arrow(c, 5, 17, 17, 5)
        c.line(14, 17, 20, 17)
    elif kind == "window":
        c.ellipse(12, 11, 8, 8)
        for y in range(4, 19):
            c.line(12, y, 12 + int(math.sqrt(max(0, 64 - (y - 11) ** 2))), y)
    elif kind == "zoom":
        c.ellipse(10, 9, 6, 6)
        c.line(14, 13, 20, 19)
        c.line(8, 9, 12, 9)
        c.line(10, 7, 10, 11)
    elif kind == "magnifier":
        c.ellipse(10, 9, 6, 6)
        c.line(14, 13, 20, 19)
        c.line(15, 13, 21, 19)
    elif kind == "linear":
        c.line(3, 16, 20, 6)
        c.line(3, 13, 3, 19)
        c.line(20, 3, 20, 9)
    elif kind == "angle":
        c.line(4, 18, 20, 18)
        c.line(4, 18, 16, 4)
        c.ellipse(4, 18, 7, 7)
    elif kind == "text":
        c.line(6, 4, 18, 4)
        c.line(12, 4, 12, 18)
        c.line(9, 18, 15, 18)
    elif kind == "rotcw":
        for t in range(0, 270, 8):
            r = math.radians(t - 90)
            c.dot(12 + 7 * math.cos(r), 11 + 7 * math.sin(r))
        arrow(c, 5, 9, 5, 11)
    elif kind == "rotccw":
        for t in range(0, 270, 8):
            r = math.radians(-t - 90)
            c.dot(12 + 7 * math.cos(r), 11 + 7 * math.sin(r))
        arrow(c, 19, 9, 19, 11)
    elif kind == "flip":
        c.poly([(3, 17), (10, 5), (10, 17)], closed=True)
        c.poly([(21, 17), (14, 5), (14, 17)], closed=True)
    elif kind == "fliph":
        c.poly([(3, 17), (10, 5), (10, 17)], closed=True)
        c.poly([(21, 17), (14, 5), (14, 17)], closed=True)
        c.line(12, 2, 12, 20)
    elif kind == "flipv":
        c.poly([(5, 3), (17, 10), (5, 10)], closed=True)
        c.poly([(5, 19), (17, 12), (5, 12)], closed=True)
        c.line(2, 11, 22, 11)
    elif kind == "save":
        c.box(4, 3, 19, 18)
        c.box(7, 3, 16, 8)
        c.box(7, 12, 16, 18, filled=True)
    elif kind == "line":
        c.line(4, 17, 19, 5)
    elif kind == "polyline":
        c.poly([(3, 17), (8, 6), (14, 14), (20, 4)])
    elif kind == "freeshape":
        c.poly([(3, 14), (5, 8), (8, 6), (11, 9), (13, 14), (16, 15), (19, 11), (21, 6)])
    elif kind == "polygon":
        c.poly([(4, 16), (7, 5), (17, 4), (20, 13), (12, 19)], closed=True)
    elif kind == "arrow":
        arrow(c, 4, 18, 19, 4)
    elif kind == "callout":
        c.box(9, 3, 21, 11)
        c.line(3, 19, 11, 11)
    elif kind == "pan":
        arrow(c, 12, 11, 12, 3)
        arrow(c, 12, 11, 12, 19)
        arrow(c, 12, 11, 3, 11)
        arrow(c, 12, 11, 21, 11)
    elif kind == "fit":
        c.box(3, 3, 20, 18)
        c.box(7, 7, 16, 14)
    elif kind == "cobb":
        c.line(3, 4, 19, 8)
        c.line(3, 18, 19, 13)
        c.line(10, 6, 10, 16)
    elif kind == "roiwindow":
        c.box(3, 3, 20, 18)
        c.ellipse(12, 11, 5, 5, filled=True)
    elif kind == "voilut":
        c.poly([(3, 18), (8, 18), (15, 5), (20, 5)])
        c.line(3, 19, 21, 19)
    elif kind == "copy":
        c.box(3, 3, 13, 14)
        c.box(9, 7, 20, 19)
    elif kind == "ellipse":
        c.ellipse(12, 11, 9, 6)
    elif kind == "hline":
        c.line(3, 11, 20, 11)
        c.line(3, 8, 3, 14)
        c.line(20, 8, 20, 14)
    elif kind == "vline":
        c.line(12, 3, 12, 18)
        c.line(9, 3, 15, 3)
        c.line(9, 18, 15, 18)
    elif kind == "parallel":
        c.line(3, 15, 17, 4)
        c.line(7, 19, 21, 8)
    elif kind == "perpendicular":
        c.line(3, 18, 20, 18)
        c.line(11, 18, 11, 4)
        c.box(11, 15, 14, 18)
    elif kind == "pivot":
        c.line(3, 17, 21, 5)
        c.ellipse(12, 11, 2, 2, filled=True)
    elif kind == "crosshair":
        c.line(12, 2, 12, 19)
        c.line(3, 11, 21, 11)
    return c


# id -> (drawing, checked picture)
ICONS = {
    61030: ("fast", False), 61031: ("fast", True), 61032: ("window", False),
    61033: ("window", True), 61034: ("zoom", False), 61035: ("zoom", True),
    61036: ("magnifier", False), 61037: ("magnifier", True), 61038: ("linear", False),
    61039: ("linear", True), 61040: ("angle", False), 61041: ("angle", True),
    61042: ("text", False), 61043: ("text", True), 61044: ("rotcw", False),
    61045: ("rotccw", False), 61046: ("flip", False), 61047: ("fliph", False),
    61048: ("flipv", False), 61049: ("save", False), 61051: ("line", False),
    61052: ("line", True), 61053: ("polyline", False), 61054: ("polyline", True),
    61055: ("freeshape", False), 61056: ("freeshape", True), 61057: ("polygon", False),
    61058: ("polygon", True), 61059: ("arrow", False), 61060: ("arrow", True),
    61061: ("callout", False), 61062: ("callout", True), 61063: ("pan", False),
    61064: ("pan", True), 61065: ("fit", False), 61066: ("cobb", False),
    61067: ("cobb", True), 61068: ("roiwindow", False), 61069: ("roiwindow", True),
    61070: ("voilut", False), 61071: ("copy", False), 61072: ("ellipse", False),
    61073: ("ellipse", True), 61079: ("hline", False), 61080: ("hline", True),
    61081: ("vline", False), 61082: ("vline", True), 61083: ("parallel", False),
    61084: ("parallel", True), 61085: ("perpendicular", False), 61086: ("perpendicular", True),
    61087: ("pivot", False), 61088: ("pivot", True), 61089: ("crosshair", False),
    61090: ("crosshair", True),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for number, (kind, checked) in ICONS.items():
        with open(os.path.join(OUT, "%d.png" % number), "wb") as f:
            f.write(png(draw(kind).rows(checked)))
    qrc = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '    <qresource prefix="/menu">']
    qrc += ['        <file alias="%d.png">../res/menu/%d.png</file>' % (n, n) for n in sorted(ICONS)]
    qrc += ['    </qresource>', '</RCC>', '']
    with open(os.path.join(OUT, "..", "..", "view", "menuicons.qrc"), "w") as f:
        f.write("\n".join(qrc))


if __name__ == "__main__":
    main()
