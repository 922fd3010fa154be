#!/usr/bin/env python3
"""Writes the view's stack-link button pictures as 20x20 PNG files into res/buttons/.

60753 is the unchecked picture (two chain links apart, grey), 60754 the checked one (the
links joined, cyan). Run from the project root; the output is committed with the script.
"""
import math
import os

from make_cursors import png

SIZE = 20
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res", "buttons")


def link_ring(mask, cx, cy, half_w, half_h):
    """A rounded chain link: the outline of a stadium of the given half sizes."""
    r = half_h
    for y in range(SIZE):
        for x in range(SIZE):
            px = min(max(x, cx - half_w + r), cx + half_w - r)
            d = math.hypot(x - px, y - cy)
            if abs(d - r) < 0.75:
                mask[y][x] = 1


def picture(joined, colour):
    mask = [[0] * SIZE for _ in range(SIZE)]
    if joined:
        link_ring(mask, 6.5, 9.5, 5.5, 3.5)
        link_ring(mask, 12.5, 9.5, 5.5, 3.5)
    else:
        link_ring(mask, 5.0, 9.5, 4.5, 3.0)
        link_ring(mask, 14.0, 9.5, 4.5, 3.0)
    ground = (32, 32, 32, 255)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            row.extend(colour + (255,) if mask[y][x] else ground)
        rows.append(row)
    return rows


def main():
    os.makedirs(OUT, exist_ok=True)
    for number, joined, colour in ((60753, False, (170, 170, 170)), (60754, True, (60, 210, 210))):
        with open(os.path.join(OUT, f"{number}.png"), "wb") as f:
            f.write(png(picture(joined, colour)))


if __name__ == "__main__":
    main()
