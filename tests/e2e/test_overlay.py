"""The text overlay of the real program: the five information lines on their baselines at the
top left, the hint at the bottom left, the yellow frame rate ending one pixel from the right edge
("0.0 FPS" during the first second), counts that follow SPACE, and text drawn in the drawing
mode that D selects.

The text is read cell by cell (common.Glyphs): the same character must look the same wherever
it is drawn, in white or in yellow, so a line drawn one pixel off, or with a wrong character,
shows up against the others."""

import re
import time

import common
from common import xsession, ADVANCE, BASE, LINE_HEIGHT, WHITE, YELLOW

HINT = "Press SPACE to change subdivision level"


def info_lines(subdivision):
    triangles = 12 * 4 ** subdivision  # flat build: two triangles per cell, 4^level cells a face
    return ["Subdivision: %d" % subdivision, "Radius: 1.000", "Triangle Count: %d" % triangles,
            "Vertex Count: %d" % (2 * triangles), "Index Count: %d" % (3 * triangles)]


def read_info(checks, glyphs, image, lines, name):
    height = image.height
    for i, text in enumerate(lines):
        baseline = height - BASE - i * LINE_HEIGHT
        checks.equal("%s: line %r at (1, %d)" % (name, text, baseline),
                     glyphs.read(image, 1, baseline, text, WHITE), [], image)
        lowest = common.lowest_ink(image, 1, baseline, text, WHITE)
        descends = any(c in text for c in "gjpqy")
        checks.that("%s: %r rests on its baseline" % (name, text),
                    lowest is not None and (lowest < 0 if descends else lowest == 0), lowest,
                    "below 0 (descender)" if descends else "0", image)


def fps_cells(image, glyphs):
    """The frame-rate text as read right to left from one pixel left of the right edge."""
    w = image.width
    baseline = image.height - BASE
    columns = [x for x in range(w - 130, w)
               for y in range(BASE - 15, BASE + 5) if image.at(x, y) == (255, 255, 0)]
    if not columns:
        return "", 0
    n = (w - 1 - min(columns) + ADVANCE - 1) // ADVANCE
    text = "".join(glyphs.which(image, w - 1 - ADVANCE * (n - i), baseline, YELLOW)
                   for i in range(n))
    return text, n


def yellow_outside_cells(image, n):
    w, h = image.width, image.height
    x0 = w - 1 - ADVANCE * n
    return image.count(lambda c: c == (255, 255, 0), (0, 0, w, h)) - \
        image.count(lambda c: c == (255, 255, 0), (x0, 0, w - 1, BASE + 5))


def white_ink(image):
    return sum(image.count(lambda c: c == (255, 255, 255), rect)
               for rect in common.overlay_rects(image.width, image.height)[:2])


def main():
    args = common.arguments(__doc__)
    checks = common.Checks(args.artifacts)
    glyphs = common.Glyphs()
    with xsession.Session() as session:
        session.start(args.binary, args.data)
        first = session.first_frame()
        read_info(checks, glyphs, first, info_lines(3), "start")
        checks.equal("start: hint at (1, 1)", glyphs.read(first, 1, 1, HINT, WHITE), [], first)

        # The first frame formats one frame over the timer's whole past: "0.0 FPS", 70 pixels
        # wide, ending one pixel left of the edge.
        x = first.width - 1 - ADVANCE * 7
        checks.equal("first second: '0.0 FPS' at (%d, 485) in yellow" % x,
                     glyphs.read(first, x, first.height - BASE, "0.0 FPS", YELLOW), [], first)
        checks.equal("first second: no other yellow", yellow_outside_cells(first, 7), 0, first)

        # About a second later the rate is measured.
        deadline, later = time.monotonic() + 20, None
        while time.monotonic() < deadline:
            later = session.grab()
            if xsession.differences(later, first, rect=common.fps_rect(first.width), limit=1):
                break
            time.sleep(0.1)
        text, n = fps_cells(later, glyphs)
        checks.that("frame rate measured", re.match(r"^[0-9?]+\.[0-9?] FPS$", text) and
                    text != "0.0 FPS", repr(text), "digits, '.', a digit, ' FPS' ('?': a digit "
                    "not seen elsewhere)", later)
        checks.equal("frame rate: no other yellow", yellow_outside_cells(later, n), 0, later)

        ignore = [common.fps_rect(first.width)]
        filled = session.settle(ignore)
        session.key("space")
        image = session.settle(ignore, after=filled)
        read_info(checks, glyphs, image, info_lines(4), "after SPACE")

        # D: the glyph quads are drawn as triangle edges, then as corner points. A quad is the
        # glyph's tight box, so its edges still run through much of the ink.
        ink = [white_ink(image)]
        for _ in range(2):
            session.key("d")
            image = session.settle(ignore, after=image)
            ink.append(white_ink(image))
        checks.that("text follows the drawing mode", ink[0] > 1.2 * ink[1] and ink[1] > ink[2],
                    ink, "filled > 1.2 x wireframe, wireframe > points", image)

        session.key("Escape")
        checks.equal("ESC: exit status", session.wait_exit(30), 0)
        checks.done(session)


if __name__ == "__main__":
    main()
