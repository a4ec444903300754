"""The scene of the real program: three lit discs where the perspective projection puts them,
and what SPACE, D, left and right drags, a resize and ESC do to them."""

import common
from common import xsession, CENTRES, DISTANCE

TOLERANCE = 3  # pixels: the flat-faceted mesh lies up to about 2.5 pixels inside its sphere


def discs_match(checks, name, image, distance=DISTANCE, only=None):
    """Checks the discs (all three, or only the ones listed by index) against the projection."""
    w, h = image.width, image.height
    discs = common.find_discs(image, common.overlay_rects(w, h))
    if not checks.equal(name + ": number of discs", len(discs), 3, image):
        return discs
    for i, (disc, x) in enumerate(zip(discs, CENTRES)):
        if only is not None and i not in only:
            continue
        box = common.sphere_box(x, distance, w, h)
        checks.that("%s: disc at x = %g" % (name, x),
                    common.box_error(disc, box, w, h) <= TOLERANCE, disc,
                    "box %s within %d px" % (tuple(round(v, 1) for v in box), TOLERANCE), image)
    return discs


def box(disc):
    return disc.left, disc.top, disc.right, disc.bottom


def lit_count(image, discs):
    return sum(image.count(lambda c: max(c) >= 16, box(d)) for d in discs)


def shift(before, after, centre, vertical=False, reach=30):
    """How far the picture moved along five rows (or columns) near centre, in pixels: the
    offset that best lines up 200 pixels of each in after with before. Several lines, because
    one may run along a grid line of the texture and show nothing."""
    cx, cy = centre

    def grey(image, line, i):
        x, y = (cx + line, cy + i) if vertical else (cx + i, cy + line)
        return sum(image.at(x, y))

    lines = range(-20, 21, 10)
    return min(range(-reach, reach + 1),
               key=lambda s: sum(abs(grey(after, line, i) - grey(before, line, i - s))
                                 for line in lines for i in range(-100, 100)))


def step(session, send, before):
    """Sends one input and returns the settled picture that shows its effect."""
    send()
    image = session.settle([common.fps_rect(before.width)], after=before)
    if image is None:
        raise AssertionError("the picture did not change after the input")
    return image


def barrier(session, image):
    """Returns once the program has handled every event sent so far: D three times changes the
    drawing mode and comes back, and X delivers events in order. Needed after a button press,
    which reads the cursor position when handled, not when sent."""
    for _ in range(3):
        image = step(session, lambda: session.key("d"), image)
    return image


def main():
    args = common.arguments(__doc__)
    checks = common.Checks(args.artifacts)
    with xsession.Session() as session:
        session.start(args.binary, args.data)
        session.first_frame()
        ignore = [common.fps_rect(1500)]
        start = session.settle(ignore)
        discs = discs_match(checks, "start", start)
        boxes = [box(d) for d in discs]
        stray = sum(1 for y in range(start.height) for x in range(start.width)
                    if common.lit(start.pixels[y * start.width + x]) and
                    not any(x0 <= x < x1 and y0 <= y < y1
                            for (x0, y0, x1, y1) in boxes + common.overlay_rects(1500, 500)))
        checks.equal("start: black around the discs", stray, 0, start)

        # SPACE: 4, 5, 6, 0, 1, 2, then 3 again, which is the first picture.
        image = start
        for level in (4, 5, 6, 0, 1, 2, 3):
            image = step(session, lambda: session.key("space"), image)
        checks.equal("SPACE seven times: first picture again",
                     xsession.differences(image, start, ignore), 0, image)

        # D: wireframe, points, filled.
        wire = step(session, lambda: session.key("d"), start)
        points = step(session, lambda: session.key("d"), wire)
        filled = step(session, lambda: session.key("d"), points)
        lit = [lit_count(p, discs) for p in (start, wire, points)]
        checks.that("D: wireframe, then points, draw fewer pixels", lit[0] > lit[1] > lit[2] > 0,
                    lit, "filled > wireframe > points > 0", wire)
        checks.equal("D three times: first picture again",
                     xsession.differences(filled, start, ignore), 0, filled)

        # Left drag: one degree per pixel about each sphere's own centre. The flat cube sphere
        # looks the same after a quarter turn, so 90 pixels give the left disc back; the cube
        # map on the right turns with its sphere and shows another side.
        session.move(300, 250)
        session.button(1, True)
        image = barrier(session, start)
        quarter = step(session, lambda: session.move(390, 250), image)
        # Not exactly: the top and bottom faces turn in their own plane, and the facets there
        # whose corners are not quite coplanar come back a few colour steps brighter or darker.
        # One pixel more or less of drag gives thousands of changed pixels.
        moved = xsession.differences(quarter, start, tolerance=12, rect=box(discs[0]))
        checks.that("left drag 90: left disc as before", moved < 100, moved,
                    "fewer than 100 pixels changed", quarter)
        moved = xsession.differences(quarter, start, tolerance=4, rect=box(discs[2]))
        checks.that("left drag 90: right disc turned", moved > 1000, moved,
                    "more than 1000 pixels changed", quarter)
        # Four pixels right, then four down: the front of the textured sphere follows the
        # pointer, by about 13 pixels (less than half a grid cell, so the match is not fooled).
        centre = (750, 250)
        right = step(session, lambda: session.move(394, 250), quarter)
        moved = shift(quarter, right, centre)
        checks.that("left drag right: middle sphere turns right", 8 <= moved <= 18, moved,
                    "8 to 18 pixels to the right", right)
        turned = step(session, lambda: session.move(394, 254), right)
        moved = shift(right, turned, centre, vertical=True)
        checks.that("left drag down: middle sphere turns down", 8 <= moved <= 18, moved,
                    "8 to 18 pixels down", turned)
        session.button(1, False)
        moved = [xsession.differences(turned, start, tolerance=4, rect=box(d)) for d in discs]
        checks.that("left drag: all three discs turned", min(moved) > 1000, moved,
                    "more than 1000 pixels changed in each", turned)
        discs_match(checks, "left drag: centres kept", turned)

        # Right drag down by 2: the eye comes 0.4 nearer, the discs grow.
        session.move(750, 250)
        session.button(3, True)
        image = barrier(session, turned)
        nearer = step(session, lambda: session.move(750, 252), image)
        session.button(3, False)
        grown = discs_match(checks, "right drag down 2", nearer, DISTANCE - 0.4, only=[1])
        # The side discs now reach past the window's edges; their height shows the growth.
        checks.that("right drag down: side discs taller",
                    len(grown) == 3 and grown[0].radii[1] > discs[0].radii[1] + 10 and
                    grown[2].radii[1] > discs[2].radii[1] + 10, grown,
                    "taller than " + str(discs), nearer)

        # Resize to 1000 x 500: the aspect follows the window and the middle disc stays round.
        session.resize(1000, 500)
        line = session.wait_line("^Framebuffer resized: ")
        checks.equal("resize line", line, "Framebuffer resized: 1000x500 (Window: 1000x500)")
        resized = session.settle([common.fps_rect(1000)])
        if checks.equal("resized picture", (resized.width, resized.height), (1000, 500)):
            middle = discs_match(checks, "resized", resized, DISTANCE - 0.4, only=[1])
            checks.that("resized: middle disc round", len(middle) == 3 and
                        abs(middle[1].radii[0] - middle[1].radii[1]) <= 1,
                        middle[1:2], "equal radii", resized)

        session.key("Escape")
        checks.equal("ESC: exit status", session.wait_exit(30), 0)
        checks.equal("ESC: last line", session.lines()[-1:], ["Terminate program"])
        checks.done(session)


if __name__ == "__main__":
    main()
