#!/usr/bin/env python3
"""Writes the dialog buttons' pictures as 16x16 PNG files into res/buttons/.

50016 is OK (a green check), 50017 Cancel (a dark red cross), 50110 Close (a door left ajar)
and 50111 SEND (a blue arrow to the right). The ground is pure red (255, 0, 0), which the
buttons show as transparent, so no drawing uses that colour. Run from the project root; the
output is committed with the script.
"""
import os

from make_cursors import png

SIZE = 16
RED = (255, 0, 0)
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res", "buttons")


class Picture:
    def __init__(self):
        self.pixels = [[RED] * SIZE for _ in range(SIZE)]

    def dot(self, x, y, colour):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.pixels[y][x] = colour

    def line(self, x0, y0, x1, y1, colour, width=2):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            x = round(x0 + (x1 - x0) * i / steps)
            y = round(y0 + (y1 - y0) * i / steps)
            for dx in range(width):
                for dy in range(width):
                    self.dot(x + dx, y + dy, colour)

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, colour)

    def rows(self):
        return [[c for rgb in row for c in rgb + (255,)] for row in self.pixels]


def strokes(colour, *segments):
    """Two-pixel lines from point to point, one picture."""
    p = Picture()
    for segment in segments:
        p.line(*segment, colour)
    return p


def check():
    return strokes((0, 140, 40), (2, 8, 5, 11), (5, 11, 12, 3))


def cross():
    return strokes((150, 20, 30), (3, 3, 11, 11), (11, 3, 3, 11))


def door():
    p = Picture()
    frame, leaf = (90, 60, 30), (180, 130, 70)
    p.rect(2, 1, 12, 1, frame)
    p.rect(2, 1, 2, 14, frame)
    p.rect(12, 1, 12, 14, frame)
    p.rect(1, 14, 13, 14, (60, 60, 60))
    # The leaf swung open, narrower than the frame, with its knob.
    p.rect(3, 2, 8, 13, leaf)
    p.dot(7, 8, (40, 40, 40))
    return p


def arrow():
    p = Picture()
    blue = (20, 70, 200)
    p.rect(1, 6, 9, 9, blue)
    for i in range(7):
        p.rect(9 + i, 1 + i, 9 + i, 14 - i, blue)
    return p


def main():
    os.makedirs(OUT, exist_ok=True)
    for number, make in ((50016, check), (50017, cross), (50110, door), (50111, arrow)):
        with open(os.path.join(OUT, f"{number}.png"), "wb") as f:
            f.write(png(make().rows()))


if __name__ == "__main__":
    main()
