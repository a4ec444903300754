"""The planet viewer, cubesphere-planet, as a user runs it: a view from the command line at 2 m
over a cube corner where the sky never shows through the ground, the information line, the keys
(wireframe, colouring, grid, relief), the wheel and a drag, the last view printed at the end, and
a bad option refused with one line before any window opens.

The sky is the clear colour (5, 8, 20): the lit ground is never that dark, so a pixel of it below
the horizon is a hole in the surface (a crack between patches, a patch culled too early)."""

import os
import subprocess
import sys

import common
from common import xsession, BASE, WHITE

SKY = (5, 8, 20)
LINE = (13, 13, 13)
WIDTH, HEIGHT = 960, 540
CORNER = "lat=35.2643897&lon=45&heading=30"
TEXT_ROWS = 30  # the information line's band at the top


def is_sky(c):
    return c == SKY


def run(args):
    return ["--size", "%dx%d" % (WIDTH, HEIGHT)] + list(args)


def info_problems(glyphs, image, text):
    # The line's pen is 4 pixels from the left, its baseline 2 pixels lower than the demo's.
    return glyphs.read(image, 4, image.height - BASE - 2, text, WHITE)


def settle(session, after=None):
    # The level-of-detail time in the information line changes every frame; before the first
    # frame the window is black, and two black grabs agree.
    if after is None and session.first_frame() is None:
        return None
    return session.settle(ignore=((0, 0, WIDTH, TEXT_ROWS),), after=after)


def ground_views(checks, glyphs, binary, data):
    # At 2 m the horizon dips by a few hundredths of a degree: it is the middle row.
    for name, pitch, ground_from in (("looking down", -90, TEXT_ROWS),
                                     ("towards the horizon", 0, HEIGHT // 2 + 5)):
        with xsession.Session() as session:
            session.start(binary, data, args=run(["--view", CORNER + "&altitude=2&pitch=%d" % pitch]))
            image = settle(session)
            checks.that("2 m over the corner %s: drawn" % name, image is not None)
            if image is None:
                continue
            ground = (0, ground_from, WIDTH, HEIGHT)
            lit = image.count(lambda c: max(c) > 40, ground)
            area = WIDTH * (HEIGHT - ground_from)
            checks.that("2 m over the corner %s: ground below row %d" % (name, ground_from),
                        lit > area * 0.9, "%d lit pixels" % lit, "over %d" % (area * 0.9), image)
            holes = image.count(is_sky, ground)
            checks.equal("2 m over the corner %s: no sky below row %d" % (name, ground_from),
                         holes, 0, image)
            checks.equal("2 m over the corner %s: the information line" % name,
                         info_problems(glyphs, image, "altitude 2.00 m  patches"), [], image)
            session.key("Escape")
            checks.equal("%s: exit status" % name, session.wait_exit(), 0)


def flying(checks, glyphs, binary, data):
    with xsession.Session() as session:
        session.start(binary, data, args=run(["--view", CORNER + "&altitude=1000&pitch=-90"]))
        start = settle(session)
        checks.that("1 km: drawn", start is not None)
        lines_before = start.count(lambda c: c == LINE, (0, TEXT_ROWS, WIDTH, HEIGHT))

        session.key("l")
        wire = settle(session, after=start)
        lines_after = wire.count(lambda c: c == LINE, (0, TEXT_ROWS, WIDTH, HEIGHT)) if wire else 0
        checks.that("L: the wireframe's lines drawn", lines_after > lines_before + 1000,
                    "%d line pixels (%d before)" % (lines_after, lines_before),
                    "over 1000 more", wire)

        session.key("c")
        grid = settle(session, after=wire)
        checks.that("C: the grid picture in place of the level colours", grid is not None)

        session.key("g")
        checks.that("G: the next grid named", session.wait_line(r"^Grid: \S+") is not None)
        session.key("r")
        checks.that("R: relief off", session.wait_line(r"^Relief: off$") is not None)

        # Two notches of the wheel down climb by 1.25 each: 1000 m to 1562.5 m.
        before = session.grab()
        session.move(WIDTH // 2, HEIGHT // 2)
        session.xdotool("click", "--repeat", "2", "--delay", "100", "5")
        climbed = settle(session, after=before)
        checks.equal("wheel: two notches up", climbed and
                     info_problems(glyphs, climbed, "altitude 1562.50 m"), [], climbed)

        # A drag of 100 units to the right turns the heading by 100 / 540 of the 45-degree field.
        session.button(1, True)
        session.move(WIDTH // 2 + 50, HEIGHT // 2)
        session.move(WIDTH // 2 + 100, HEIGHT // 2)
        session.button(1, False)
        session.key("Escape")
        checks.equal("ESC: exit status", session.wait_exit(), 0)
        last = [line for line in session.lines() if line.startswith("View: ")]
        checks.equal("the last view printed at the end", last[-1:],
                     ["View: lat=35.2643897&lon=45.0000000&altitude=1562.50&heading=38.3&pitch=-90.0"])


def refusals(checks, binary, data):
    result = subprocess.run([binary, "--altitude", "1"], cwd=data, capture_output=True, text=True,
                            timeout=60, env=dict(os.environ, DISPLAY=":none"))
    checks.equal("a bad option: status 2", result.returncode, 2)
    checks.equal("a bad option: one line",
                 result.stdout, "cubesphere-planet: altitude 1 is not within 2 to 40000000 metres\n")


def main():
    args = common.arguments(__doc__)
    checks = common.Checks(args.artifacts)
    glyphs = common.Glyphs()
    ground_views(checks, glyphs, args.binary, args.data)
    flying(checks, glyphs, args.binary, args.data)
    refusals(checks, args.binary, args.data)
    checks.done()


if __name__ == "__main__":
    sys.exit(main())
