#!/usr/bin/env python3
"""Writes the settings sheet's and the start-up window's pictures as PNG files.

res/buttons/: the legend pages' buttons, 16x16 on pure red (255, 0, 0), which the buttons
show as transparent: 10005 Add (a green plus), 10006 Delete (a dark red cross), 10007 Edit
(a pencil), 10008 Down and 10009 Up (blue arrows).
res/app/216.png: the settings tree's two 16x16 images side by side (a folder, a page) on
RGB(0, 128, 128), the tree's mask colour.
res/app/50033.png: the built-in start-up picture, 468x220, a blue band with a ring.
res/app/50009.png: the about box's 24x22 picture, the same ring on blue.
Run from anywhere; the output is committed with the script.
"""
import math
import os

import make_dialog_buttons
from make_cursors import png

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res")
RED = (255, 0, 0)
TEAL = (0, 128, 128)


class Picture(make_dialog_buttons.Picture):
    """A picture of any size; drawing as the dialog buttons draw."""

    def __init__(self, width, height, ground):
        super().__init__()
        self.width, self.height = width, height
        self.pixels = [[ground] * width for _ in range(height)]

    def dot(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def save(self, path):
        with open(path, "wb") as out:
            out.write(png(self.rows()))


def button(*segments, colour):
    p = Picture(16, 16, RED)
    for segment in segments:
        p.line(*segment, colour)
    return p


def arrow(up):
    p = Picture(16, 16, RED)
    blue = (0, 64, 192)
    for row in range(7):
        y = 2 + row if up else 13 - row
        p.rect(7 - row, y, 8 + row, y, blue)
    p.rect(6, 9 if up else 2, 9, 13 if up else 6, blue)
    return p


def pencil():
    p = Picture(16, 16, RED)
    p.line(3, 12, 11, 4, (200, 150, 0), 3)
    p.line(12, 3, 13, 2, (90, 90, 90), 2)
    p.rect(2, 13, 3, 14, (40, 40, 40))
    return p


def tree_images():
    p = Picture(32, 16, TEAL)
    yellow, brown = (240, 200, 60), (150, 110, 20)
    p.rect(1, 4, 6, 5, yellow)
    p.rect(1, 5, 14, 13, yellow)
    p.line(1, 13, 14, 13, brown, 1)
    p.rect(19, 1, 28, 14, (255, 255, 255))
    for y in (4, 7, 10):
        p.line(21, y, 26, y, (0, 0, 128), 1)
    p.line(19, 14, 28, 14, (64, 64, 64), 1)
    return p


def startup_picture():
    width, height = 468, 220
    p = Picture(width, height, (0, 0, 0))
    for y in range(height):
        shade = int(40 + 80 * y / height)
        for x in range(width):
            p.pixels[y][x] = (shade // 3, shade // 2, shade + 60)
    cx, cy = 380, 70
    for y in range(height):
        for x in range(width):
            r = math.hypot(x - cx, y - cy)
            if 38 <= r <= 48:
                p.pixels[y][x] = (230, 240, 255)
    return p


def about_picture():
    p = Picture(24, 22, (20, 40, 120))
    for y in range(22):
        for x in range(24):
            if 6 <= math.hypot(x - 11.5, y - 10.5) <= 9:
                p.pixels[y][x] = (230, 240, 255)
    return p


def main():
    buttons = os.path.join(ROOT, "buttons")
    button((8, 3, 8, 12), (3, 8, 12, 8), colour=(0, 150, 0)).save(os.path.join(buttons, "10005.png"))
    button((3, 3, 12, 12), (12, 3, 3, 12), colour=(160, 0, 0)).save(
        os.path.join(buttons, "10006.png"))
    pencil().save(os.path.join(buttons, "10007.png"))
    arrow(False).save(os.path.join(buttons, "10008.png"))
    arrow(True).save(os.path.join(buttons, "10009.png"))
    tree_images().save(os.path.join(ROOT, "app", "216.png"))
    about_picture().save(os.path.join(ROOT, "app", "50009.png"))
    startup_picture().save(os.path.join(ROOT, "app", "50033.png"))


if __name__ == "__main__":
    main()
