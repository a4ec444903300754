"""What the end-to-end tests share: their command line, a collector of checks, where the program
should draw its spheres and its text, and a reader of the overlay's text.

Every test script runs the real program (tools/xsession.py starts it on a private Xvfb) and
looks at its console and its pixels; the discs it draws are found here. Coordinates are image ones (column x to the right, row y
downwards, 0 at the top left) unless a name says "baseline", which counts OpenGL's way, from the
bottom. Pictures of failed checks are written as PNG files into the artifacts folder.
"""

import argparse
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

import xsession  # noqa: E402  (the path above is where it lives)

# The scene: perspective with a vertical field of view of 40 degrees, the eye 3.7 in front of
# the plane of the sphere centres, three spheres of radius 1 at x = -2.5, 0 and 2.5.
FOVY = 40.0
DISTANCE = 3.7
CENTRES = (-2.5, 0.0, 2.5)

# The embedded font: every glyph advances 10 pixels; lines are 20 apart, the first baseline 15
# below the top of the window.
ADVANCE, LINE_HEIGHT, BASE = 10, 20, 15
WHITE, YELLOW = 0xFFFFFF, 0xFFFF00


def arguments(description):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--binary", required=True, help="the cubesphere program")
    parser.add_argument("--data", required=True, help="folder with grid512.bmp and cubemap*.bmp")
    parser.add_argument("--artifacts", default="e2e-artifacts",
                        help="folder for the pictures of failed checks (default: %(default)s)")
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)
    args.data = os.path.abspath(args.data)
    return args


class Checks:
    """Collects results so that one run of the program reports every failed check."""

    def __init__(self, artifacts):
        self.artifacts, self.failed = artifacts, 0

    def that(self, name, ok, have="", want="", image=None):
        if ok:
            print("ok   " + name)
            return True
        self.failed += 1
        print("FAIL %s: have %s, want %s" % (name, have, want))
        if image is not None:
            os.makedirs(self.artifacts, exist_ok=True)
            path = os.path.join(self.artifacts, "".join(c if c.isalnum() else "_" for c in name)
                                + ".png")
            image.write_png(path)
            print("     picture: " + path)
        return False

    def equal(self, name, have, want, image=None):
        return self.that(name, have == want, repr(have), repr(want), image)

    def done(self, session=None):
        if self.failed and session is not None:
            print("--- program output ---\n" + "\n".join(session.lines()))
            if session.errors():
                print("--- program errors ---\n" + session.errors())
        print("%s: %d check(s) failed" % ("FAILED" if self.failed else "PASSED", self.failed))
        sys.exit(1 if self.failed else 0)


def lit(pixel):
    """Not background: some channel at 16 or more (the dimmest lit surface is at 64)."""
    return pixel & 0xF0F0F0 != 0


class Disc:
    """Bounding box of one lit disc: left, top, right, bottom as edges (right, bottom excluded)."""

    def __init__(self, left, top, right, bottom):
        self.left, self.top, self.right, self.bottom = left, top, right, bottom

    @property
    def centre(self):
        return (self.left + self.right) / 2, (self.top + self.bottom) / 2

    @property
    def radii(self):
        return (self.right - self.left) / 2, (self.bottom - self.top) / 2

    def __repr__(self):
        (cx, cy), (rx, ry) = self.centre, self.radii
        return "disc(centre %.1f,%.1f radii %.1f,%.1f)" % (cx, cy, rx, ry)


def find_discs(image, ignore=(), band=None):
    """The lit discs on the black background, left to right.

    Columns with lit pixels in the band of rows (default: the middle half of the image)
    split the picture into discs; each disc's box then spans every lit pixel of its columns
    outside the ignored rectangles (the text overlay)."""
    w, h = image.width, image.height
    y0, y1 = band or (h // 4, 3 * h // 4)
    used = [False] * w
    for y in range(y0, y1):
        row = image.row(y)
        for x in range(w):
            if not used[x] and lit(row[x]):
                used[x] = True
    runs, x = [], 0
    while x < w:
        if used[x]:
            start = x
            while x < w and used[x]:
                x += 1
            runs.append((start, x))
        x += 1
    discs = []
    for left, right in runs:
        top, bottom = h, 0
        for y in range(h):
            skip = [(a, b) for (a, ry0, b, ry1) in ignore if ry0 <= y < ry1]
            row = image.row(y)
            for x in range(left, right):
                if lit(row[x]) and not any(a <= x < b for a, b in skip):
                    top, bottom = min(top, y), max(bottom, y + 1)
                    break
        discs.append(Disc(left, top, right, bottom))
    return discs


def sphere_box(centre_x, distance=DISTANCE, width=1500, height=500):
    """Bounding box (left, top, right, bottom edges, unclipped) of the silhouette of the sphere
    at (centre_x, 0) as the perspective projection draws it. Off the axis the silhouette is an
    ellipse stretched away from the centre of the window, so each side is found by walking
    round the cone of rays that touch the sphere."""
    focal = (height / 2) / math.tan(math.radians(FOVY / 2))  # the same for x: aspect = W / H
    length = math.hypot(centre_x, distance)
    axis = (centre_x / length, 0.0, -distance / length)
    side = (distance / length, 0.0, centre_x / length)  # perpendicular to the axis, in xz
    half = math.asin(1.0 / length)
    xs, ys = [], []
    for i in range(720):
        phi = 2 * math.pi * i / 720
        ray = [math.cos(half) * axis[k] +
               math.sin(half) * (math.cos(phi) * side[k] + (1.0 if k == 1 else 0.0) * math.sin(phi))
               for k in range(3)]
        xs.append(width / 2 + focal * ray[0] / -ray[2])
        ys.append(height / 2 - focal * ray[1] / -ray[2])
    return min(xs), min(ys), max(xs), max(ys)


def box_error(disc, box, width, height):
    """Largest distance in pixels between a measured disc and the expected box clipped to the
    window."""
    left, top, right, bottom = box
    want = (max(0, left), max(0, top), min(width, right), min(height, bottom))
    have = (disc.left, disc.top, disc.right, disc.bottom)
    return max(abs(h - w) for h, w in zip(have, want))


def overlay_rects(width, height):
    """Where the overlay's text may be: the information lines, the hint and the frame rate."""
    return [(0, 0, 230, 5 * LINE_HEIGHT + 5), (0, height - 20, 400, height),
            (width - 130, 0, width, BASE + 8)]


def fps_rect(width):
    return (width - 130, 0, width, BASE + 8)


class Glyphs:
    """Reads lines of overlay text cell by cell and checks that one character always has one
    shape and that different characters have different ones.

    A cell is the 10-pixel advance of one character and the 20 rows from 4 below its baseline
    to 15 above it; its shape is the set of (dx, dy) of the pixels of exactly the text colour,
    dy counted upwards from the baseline row."""

    def __init__(self):
        self.shapes = {}

    @staticmethod
    def cell(image, x, baseline, colour):
        shape = set()
        for dy in range(-4, 16):
            row = image.height - 1 - (baseline + dy)
            if not 0 <= row < image.height:
                continue
            for dx in range(ADVANCE):
                if 0 <= x + dx < image.width and image.pixels[row * image.width + x + dx] == colour:
                    shape.add((dx, dy))
        return frozenset(shape)

    def read(self, image, x, baseline, text, colour, learn=True):
        """Problems found with text drawn with its pen at (x, baseline); an empty list if none."""
        problems = []
        # Rows below the window's bottom are cut off; only the rows drawn can be compared.
        shown = (lambda s: s) if baseline >= 4 else \
            (lambda s: frozenset(p for p in s if p[1] >= -baseline))
        for i, char in enumerate(text):
            shape = self.cell(image, x + ADVANCE * i, baseline, colour)
            if char == " ":
                if shape:
                    problems.append("%r: ink in the space at cell %d" % (text, i))
                continue
            if not shape:
                problems.append("%r: no ink for %r at cell %d" % (text, char, i))
                continue
            known = self.shapes.get(char)
            if known is not None and shown(known) != shape:
                problems.append("%r: %r at cell %d differs from the %r seen before" %
                                (text, char, i, char))
            for other, other_shape in self.shapes.items():
                if other != char and shown(other_shape) == shape:
                    problems.append("%r: %r at cell %d looks like %r" % (text, char, i, other))
            if known is None and learn and baseline >= 4:
                self.shapes[char] = shape
        if len(problems) > 3:
            problems[3:] = ["and %d more" % (len(problems) - 3)]
        after = self.cell(image, x + ADVANCE * len(text), baseline, colour)
        if after:
            problems.append("%r: ink after the last character" % text)
        return problems

    def which(self, image, x, baseline, colour):
        """The known character whose shape is in the cell, "?" for an unknown shape, " " for
        none."""
        shape = self.cell(image, x, baseline, colour)
        if not shape:
            return " "
        for char, known in self.shapes.items():
            if known == shape:
                return char
        return "?"


def lowest_ink(image, x, baseline, text, colour):
    """Lowest row, relative to the baseline, with ink of the text's colour in its cells."""
    rows = [dy for i in range(len(text))
            for (dx, dy) in Glyphs.cell(image, x + ADVANCE * i, baseline, colour)]
    return min(rows) if rows else None
