"""Textures of the real program: the grid on the middle sphere, the cube map on the right one and
its three looks (M), and what happens when cubemap3.bmp or every picture is missing."""

import os
import shutil
import tempfile

import common
from common import xsession


def boxes(image):
    discs = common.find_discs(image, common.overlay_rects(image.width, image.height))
    return [(d.left, d.top, d.right, d.bottom) for d in discs]


def changes_across(image, rect):
    """Steps of more than 40 in some channel between neighbouring pixels, on the row with the
    most of them among those near the middle of rect (one row may run along a grid line)."""
    x0, y0, x1, y1 = rect
    most = 0
    for y in range((y0 + y1) // 2 - 30, (y0 + y1) // 2 + 31, 5):
        row = image.row(y)[x0 + 10:x1 - 10]
        most = max(most, sum(1 for p, q in zip(row, row[1:]) if not xsession.close(p, q, 40)))
    return most


def lit_share(image, rect):
    x0, y0, x1, y1 = rect
    return image.count(lambda c: max(c) >= 16, rect) / ((x1 - x0) * (y1 - y0))


def colourful_share(image, rect):
    x0, y0, x1, y1 = rect
    return image.count(lambda c: max(c) - min(c) > 40, rect) / ((x1 - x0) * (y1 - y0))


def run(session, args, data):
    session.start(args.binary, data)
    session.first_frame()
    return session.settle([common.fps_rect(1500)])


def stop(session, checks, name):
    session.key("Escape")
    if not checks.equal(name + ": ESC ends with status 0", session.wait_exit(30), 0):
        print(session.errors())
    checks.equal(name + ": last line", session.lines()[-1:], ["Terminate program"])


def with_data(args, checks):
    """Returns the start picture and the discs' boxes, for the runs without pictures."""
    with xsession.Session() as session:
        start = run(session, args, args.data)
        left, middle, right = found = boxes(start)
        if not checks.equal("three discs", len(found), 3, start):
            return None, None
        steps = changes_across(start, middle)
        checks.that("grid on the middle sphere", steps >= 20, steps,
                    "20 or more colour steps along a row across it", start)
        steps = changes_across(start, left)
        checks.that("left sphere untextured", steps <= 5, steps,
                    "5 or fewer colour steps along a row (facet edges are gentler)", start)
        share = colourful_share(start, right)
        checks.that("cube map on the right sphere", share > 0.2, round(share, 3),
                    "more than 20% of its box in colour", start)

        # M: object space, reflection, refraction, object space again; only the right disc.
        looks = [start]
        for _ in range(3):
            session.key("m")
            looks.append(session.settle([common.fps_rect(1500)], after=looks[-1]))
        if checks.that("M changes the picture", all(looks), looks, "a new picture per M"):
            for i, j in ((0, 1), (1, 2), (2, 0)):
                moved = xsession.differences(looks[i], looks[j], rect=right, limit=1000)
                checks.that("M: look %d differs from look %d" % (i + 1, j + 1), moved >= 1000,
                            moved, "1000 or more pixels", looks[j])
            for name, rect in (("left", left), ("middle", middle)):
                checks.equal("M: %s disc unchanged" % name,
                             [xsession.differences(look, start, rect=rect) for look in looks],
                             [0] * 4, looks[1])
            checks.equal("M three times: first picture again",
                         xsession.differences(looks[3], start, [common.fps_rect(1500)]), 0,
                         looks[3])
        stop(session, checks, "with data")
        return start, found


def missing_face(args, checks, start, found):
    left, middle, right = found
    with tempfile.TemporaryDirectory() as data:
        for name in os.listdir(args.data):
            if name != "cubemap3.bmp":
                shutil.copy(os.path.join(args.data, name), data)
        with xsession.Session() as session:
            image = run(session, args, data)
            checks.that("no cubemap3.bmp: message",
                        session.wait_line("^Failed to open cubemap3.bmp$", 5) is not None,
                        session.lines(), "a line 'Failed to open cubemap3.bmp'")
            checks.equal("no cubemap3.bmp: faces after it not tried",
                         [line for line in session.lines() if "cubemap4" in line or
                          "cubemap5" in line], [])
            for name, rect in (("left", left), ("middle", middle)):
                checks.equal("no cubemap3.bmp: %s disc as with every picture" % name,
                             xsession.differences(image, start, rect=rect), 0, image)
            share = lit_share(image, right)
            checks.that("no cubemap3.bmp: right sphere untextured", share < 0.1, round(share, 3),
                        "under 10% of its box lit (the highlight)", image)
            stop(session, checks, "no cubemap3.bmp")


def no_data(args, checks, start, found):
    left, middle, right = found
    with tempfile.TemporaryDirectory() as data:
        with xsession.Session() as session:
            image = run(session, args, data)
            checks.equal("no pictures: left disc as with them",
                         xsession.differences(image, start, rect=left), 0, image)
            for name, rect in (("middle", middle), ("right", right)):
                share = lit_share(image, rect)
                checks.that("no pictures: %s sphere untextured" % name, share < 0.1,
                            round(share, 3), "under 10% of its box lit (the highlight)", image)
            # The grid's failure is silent; the cube map names its first face.
            checks.equal("no pictures: console", [line for line in session.lines()
                                                  if line.startswith("Failed")],
                         ["Failed to open cubemap0.bmp"])
            stop(session, checks, "no pictures")


if __name__ == "__main__":
    args = common.arguments(__doc__)
    checks = common.Checks(args.artifacts)
    start, found = with_data(args, checks)
    if start is not None:
        missing_face(args, checks, start, found)
        no_data(args, checks, start, found)
    checks.done()
