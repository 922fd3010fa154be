#!/usr/bin/env python3
"""Writes the pictures of the main window's and the second viewer's commands and the program's
window icon as PNG files, and the resource list that compiles them in.

Every picture is drawn once on a 24-unit grid from a few shapes (filled polygons and circles,
strokes with round ends) and rendered, anti-aliased by 4x4 supersampling, at 16 and 24 pixels:
res/commands/16/<id>.png and res/commands/24/<id>.png. An id is the main window's command for
a toolbar picture, or the icon resource for the command images (175 to 179 flips and
rotations, 183 push, 189 to 192 series and study paging, 193 second monitor); 32840 is the
second viewer's Close. The window icon 128 is also drawn at 32 and 48 pixels. One palette
serves all: a dark blue outline, pale blue faces, green for moving on, red for closing.

The image view's own command buttons are drawn here too, at the size their buttons show:
res/buttons/60781.png, the stack-animation settings button of the view frame (16 pixels),
which the view compiles in (view/cursors.qrc).
Run from anywhere; the output and viewers/commandpictures.qrc are committed with the script.
"""
import math
import os

from make_cursors import png

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT = os.path.join(ROOT, "res", "commands")
GRID = 24.0
SUB = 4

INK = (28, 48, 96, 255)
FACE = (190, 214, 245, 255)
WHITE = (255, 255, 255, 255)
GREY = (128, 140, 160, 255)
DARK = (40, 40, 48, 255)
GREEN = (34, 139, 58, 255)
RED = (200, 40, 36, 255)
BLUE = (44, 100, 196, 255)
GOLD = (236, 190, 60, 255)
CLEAR = (0, 0, 0, 0)


def _inside(x, y, points):
    hit = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def _near(x, y, points, half, closed):
    pairs = list(zip(points, points[1:] + (points[:1] if closed else [])))
    if not pairs:
        pairs = [(points[0], points[0])]
    for (x0, y0), (x1, y1) in pairs:
        dx, dy = x1 - x0, y1 - y0
        length = dx * dx + dy * dy
        t = 0.0 if length == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length))
        if math.hypot(x - x0 - t * dx, y - y0 - t * dy) <= half:
            return True
    return False


def circle_points(cx, cy, r, start=0.0, end=360.0, steps=48):
    count = max(2, int(steps * abs(end - start) / 360.0))
    return [(cx + r * math.cos(math.radians(start + (end - start) * i / count)),
             cy + r * math.sin(math.radians(start + (end - start) * i / count)))
            for i in range(count + 1)]


class Picture:
    """Shapes in painting order; the last one drawn covers the ones before."""

    def __init__(self):
        self.shapes = []

    def fill(self, points, colour):
        self.shapes.append(("fill", list(points), colour, 0))

    def stroke(self, points, colour, width=2.0, closed=False):
        self.shapes.append(("stroke", list(points), colour, width / 2.0, closed))

    def disc(self, cx, cy, r, colour):
        self.fill(circle_points(cx, cy, r), colour)

    def ring(self, cx, cy, r, colour, width=2.0):
        self.stroke(circle_points(cx, cy, r), colour, width, closed=True)

    def box(self, x0, y0, x1, y1, face, ink=INK, width=1.5):
        corners = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
        if face:
            self.fill(corners, face)
        if ink:
            self.stroke(corners, ink, width, closed=True)

    def arrow_head(self, tip, towards, colour, size=5.0):
        """A filled head at tip, pointing away from towards."""
        a = math.atan2(tip[1] - towards[1], tip[0] - towards[0])
        left = (tip[0] - size * math.cos(a - 0.55), tip[1] - size * math.sin(a - 0.55))
        right = (tip[0] - size * math.cos(a + 0.55), tip[1] - size * math.sin(a + 0.55))
        self.fill([tip, left, right], colour)

    def colour_at(self, x, y):
        for shape in reversed(self.shapes):
            kind, points, colour = shape[0], shape[1], shape[2]
            if kind == "fill" and _inside(x, y, points):
                return colour
            if kind == "stroke" and _near(x, y, points, shape[3], shape[4]):
                return colour
        return CLEAR

    def render(self, size):
        scale = GRID / size
        rows = []
        for py in range(size):
            row = []
            for px in range(size):
                r = g = b = a = 0
                for sy in range(SUB):
                    for sx in range(SUB):
                        c = self.colour_at((px + (sx + 0.5) / SUB) * scale,
                                           (py + (sy + 0.5) / SUB) * scale)
                        r, g, b, a = r + c[0] * c[3], g + c[1] * c[3], b + c[2] * c[3], a + c[3]
                if a == 0:
                    row += [0, 0, 0, 0]
                else:
                    row += [round(r / a), round(g / a), round(b / a), round(a / SUB / SUB)]
            rows.append(row)
        return rows


# --- the drawings ------------------------------------------------------------------------


def magnifier(p, plus=False):
    p.stroke([(15, 15), (21, 21)], DARK, 3.5)
    p.disc(10, 10, 6.5, FACE)
    p.ring(10, 10, 6.5, INK, 2.0)
    if plus:
        p.stroke([(7, 10), (13, 10)], INK, 2.0)
        p.stroke([(10, 7), (10, 13)], INK, 2.0)


def triangle(p, x, pointing, colour, half=6.0):
    """A filled triangle with its tip at x, pointing left (-1) or right (1)."""
    p.fill([(x, 12), (x - pointing * 8, 12 - half), (x - pointing * 8, 12 + half)], colour)


def frames(p, rects):
    for x0, y0, x1, y1 in rects:
        p.box(x0, y0, x1, y1, FACE)


def curved_arrow(p, cx, cy, r, start, end, colour):
    points = circle_points(cx, cy, r, start, end)
    p.stroke(points[:-2], colour, 2.2)
    p.arrow_head(points[-1], points[-3], colour, 6.0)


def gear(p, outer, inner, hole, middle, width):
    """A grey cogwheel of eight teeth round the centre, its hole filled with middle."""
    teeth = []
    for i in range(16):
        r = outer if i % 2 == 0 else inner
        for d in (-9, 9):
            a = math.radians(i * 22.5 + d)
            teeth.append((12 + r * math.cos(a), 12 + r * math.sin(a)))
    p.fill(teeth, GREY)
    p.stroke(teeth, INK, width, closed=True)
    p.disc(12, 12, hole, middle)
    p.ring(12, 12, hole, INK, width)


def draw(kind):
    p = Picture()
    if kind == "vcd":
        p.disc(12, 12, 10, FACE)
        p.ring(12, 12, 10, INK, 1.6)
        p.stroke(circle_points(12, 12, 6.5, 200, 260), WHITE, 1.6)
        p.disc(12, 12, 3.2, GOLD)
        p.disc(12, 12, 1.6, CLEAR)
    elif kind == "about":
        p.disc(12, 12, 10, BLUE)
        p.disc(12, 6.8, 1.8, WHITE)
        p.stroke([(12, 10.5), (12, 18)], WHITE, 3.0)
    elif kind == "settings":
        gear(p, 10.5, 7.5, 3.2, CLEAR, 1.2)
    elif kind == "animsettings":
        gear(p, 11.5, 8.5, 6.0, WHITE, 1.4)
        p.fill([(9.5, 8), (9.5, 16), (16.5, 12)], GREEN)
    elif kind == "magnifier":
        magnifier(p)
    elif kind == "zoom":
        magnifier(p, plus=True)
    elif kind == "pan":
        for tip in ((12, 2), (12, 22), (2, 12), (22, 12)):
            p.stroke([(12, 12), (tip[0] * 0.75 + 3, tip[1] * 0.75 + 3)], INK, 2.2)
            p.arrow_head(tip, (12, 12), INK, 6.0)
    elif kind == "windowlevel":
        p.disc(12, 12, 9.5, WHITE)
        p.fill(circle_points(12, 12, 9.5, -90, 90), DARK)
        p.ring(12, 12, 9.5, INK, 1.8)
    elif kind == "distance":
        p.stroke([(3, 6), (3, 18)], INK, 2.0)
        p.stroke([(21, 6), (21, 18)], INK, 2.0)
        p.stroke([(7, 12), (17, 12)], INK, 2.0)
        p.arrow_head((4.5, 12), (12, 12), INK, 5.0)
        p.arrow_head((19.5, 12), (12, 12), INK, 5.0)
    elif kind == "invert":
        p.fill([(3, 3), (21, 3), (3, 21)], WHITE)
        p.fill([(21, 3), (21, 21), (3, 21)], DARK)
        p.box(3, 3, 21, 21, None)
    elif kind == "reset":
        curved_arrow(p, 12, 12, 8, 30, -240, GREEN)
    elif kind == "examlist":
        p.box(2, 4, 22, 20, WHITE)
        p.box(2, 4, 22, 8, BLUE)
        for y in (11.5, 14.5, 17.5):
            p.stroke([(5, y), (19, y)], GREY, 1.4)
    elif kind == "single":
        frames(p, [(3, 4, 21, 20)])
    elif kind == "double":
        frames(p, [(2, 4, 11, 20), (13, 4, 22, 20)])
    elif kind == "grid":
        frames(p, [(2, 3, 11, 11), (13, 3, 22, 11), (2, 13, 11, 21), (13, 13, 22, 21)])
    elif kind == "sync":
        curved_arrow(p, 12, 12, 8, 200, 340, BLUE)
        curved_arrow(p, 12, 12, 8, 20, 160, BLUE)
    elif kind == "stack":
        for d in (0, 4, 8):
            p.box(2 + d, 2 + d, 14 + d, 14 + d, FACE if d < 8 else WHITE)
    elif kind == "previmage":
        triangle(p, 7, -1, GREEN, 7)
    elif kind == "nextimage":
        triangle(p, 17, 1, GREEN, 7)
    elif kind == "prevseries":
        triangle(p, 3, -1, GREEN)
        triangle(p, 11, -1, GREEN)
    elif kind == "nextseries":
        triangle(p, 21, 1, GREEN)
        triangle(p, 13, 1, GREEN)
    elif kind == "prevstudy":
        p.stroke([(5, 5), (5, 19)], GREEN, 3.0)
        triangle(p, 8, -1, GREEN, 7)
    elif kind == "nextstudy":
        p.stroke([(19, 5), (19, 19)], GREEN, 3.0)
        triangle(p, 16, 1, GREEN, 7)
    elif kind == "fliph":
        p.fill([(10, 4), (10, 20), (2, 20)], BLUE)
        p.fill([(14, 4), (14, 20), (22, 20)], FACE)
        p.stroke([(14, 4), (14, 20), (22, 20)], INK, 1.4, closed=True)
        for y in (2, 7, 12, 17):
            p.stroke([(12, y), (12, y + 2.5)], DARK, 1.2)
    elif kind == "flipv":
        p.fill([(4, 10), (20, 10), (20, 2)], BLUE)
        p.fill([(4, 14), (20, 14), (20, 22)], FACE)
        p.stroke([(4, 14), (20, 14), (20, 22)], INK, 1.4, closed=True)
        for x in (2, 7, 12, 17):
            p.stroke([(x, 12), (x + 2.5, 12)], DARK, 1.2)
    elif kind in ("rotcw", "rotccw", "rot180"):
        p.box(8, 8, 16, 16, FACE)
        if kind == "rotcw":
            curved_arrow(p, 12, 12, 9, 200, 340, BLUE)
        elif kind == "rotccw":
            curved_arrow(p, 12, 12, 9, 340, 200, BLUE)
        else:
            curved_arrow(p, 12, 12, 9, 150, 390, BLUE)
    elif kind == "push":
        p.box(2, 5, 12, 21, WHITE)
        for y in (9, 12, 15):
            p.stroke([(4.5, y), (9.5, y)], GREY, 1.3)
        p.stroke([(10, 13), (18, 13)], GREEN, 3.0)
        p.arrow_head((22.5, 13), (14, 13), GREEN, 7.0)
    elif kind == "secondmonitor":
        for x0, y0 in ((1, 3), (9, 8)):
            p.stroke([(x0 + 7, y0 + 10), (x0 + 7, y0 + 13)], INK, 1.6)
            p.stroke([(x0 + 4, y0 + 13), (x0 + 10, y0 + 13)], INK, 1.6)
            p.box(x0, y0, x0 + 14, y0 + 10, FACE if x0 == 9 else WHITE)
    elif kind == "close":
        p.stroke([(5, 5), (19, 19)], RED, 3.5)
        p.stroke([(19, 5), (5, 19)], RED, 3.5)
    elif kind == "program":
        rounded = []
        for (cx, cy), start in zip(((18, 18), (6, 18), (6, 6), (18, 6)), (0, 90, 180, 270)):
            rounded += circle_points(cx, cy, 5, start, start + 90, 12)
        p.fill(rounded, BLUE)
        p.ring(12, 12, 7, WHITE, 3.0)
        p.disc(12, 12, 2.5, GOLD)
    return p


# picture id -> drawing
PICTURES = {
    32839: "vcd", 57664: "about", 32793: "settings", 32795: "magnifier", 32777: "zoom",
    32796: "pan", 32776: "windowlevel", 32811: "distance", 32798: "invert", 32804: "reset",
    32814: "examlist", 32810: "single", 32808: "double", 32815: "grid", 32821: "sync",
    32900: "stack", 32773: "previmage", 32774: "nextimage", 32840: "close",
    175: "fliph", 176: "flipv", 177: "rotcw", 178: "rotccw", 179: "rot180", 183: "push",
    189: "prevseries", 190: "prevstudy", 191: "nextseries", 192: "nextstudy",
    193: "secondmonitor", 128: "program",
}
SIZES = (16, 24)
PROGRAM_SIZES = (16, 24, 32, 48)
# the image view's button pictures: id -> (drawing, size)
VIEW_BUTTONS = {60781: ("animsettings", 16)}


def main():
    files = []
    for number, kind in sorted(PICTURES.items()):
        picture = draw(kind)
        for size in PROGRAM_SIZES if number == 128 else SIZES:
            folder = os.path.join(OUT, str(size))
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "%d.png" % number), "wb") as f:
                f.write(png(picture.render(size)))
            files.append("%d/%d.png" % (size, number))
    qrc = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '    <qresource prefix="/commands">']
    qrc += ['        <file alias="%s">../res/commands/%s</file>' % (f, f) for f in sorted(files)]
    qrc += ['    </qresource>', '</RCC>', '']
    with open(os.path.join(ROOT, "viewers", "commandpictures.qrc"), "w") as f:
        f.write("\n".join(qrc))
    buttons = os.path.join(ROOT, "res", "buttons")
    os.makedirs(buttons, exist_ok=True)
    for number, (kind, size) in sorted(VIEW_BUTTONS.items()):
        with open(os.path.join(buttons, "%d.png" % number), "wb") as f:
            f.write(png(draw(kind).render(size)))


if __name__ == "__main__":
    main()
