"""The grids of the real program: G rebuilds all three spheres on the library's next grid, names
it in a sixth information line and, once past every grid, gives back the start picture bit for
bit; H colours the middle sphere by cell area (red for cells larger than the mean, blue for
smaller ones) and leaves every other pixel as it was."""

import common
from common import xsession, BASE, LINE_HEIGHT, WHITE

# The information lines at the start level, and where a sixth one goes.
INFO_LINES = ["Subdivision: 3", "Radius: 1.000", "Triangle Count: 768", "Vertex Count: 1536",
              "Index Count: 2304"]
INFO_RECT = (0, 0, 230, 6 * LINE_HEIGHT + 5)
SIXTH_BASELINE = 500 - BASE - 5 * LINE_HEIGHT
# More than any one library could have: the cycle must close well before.
MOST_GRIDS = 16


def box(disc):
    return disc.left, disc.top, disc.right, disc.bottom


def step(session, key, before, ignore):
    session.key(key)
    image = session.settle(ignore, after=before)
    if image is None:
        raise AssertionError("the picture did not change after " + key)
    return image


def mean_colour(image, centre, offset, radius, half=4):
    """Mean (r, g, b) of a small square at centre + offset x radius."""
    x = int(centre[0] + offset[0] * radius)
    y = int(centre[1] + offset[1] * radius)
    pixels = [image.at(x + dx, y + dy) for dx in range(-half, half + 1)
              for dy in range(-half, half + 1)]
    return tuple(sum(p[k] for p in pixels) / len(pixels) for k in range(3))


def main():
    args = common.arguments(__doc__)
    checks = common.Checks(args.artifacts)
    glyphs = common.Glyphs()
    with xsession.Session() as session:
        session.start(args.binary, args.data)
        session.first_frame()
        ignore = [common.fps_rect(1500)]
        start = session.settle(ignore)
        discs = common.find_discs(start, common.overlay_rects(1500, 500))
        if not checks.equal("start: three discs", len(discs), 3, start):
            checks.done(session)
        # Learns the shapes of the start lines' characters, so that later lines are checked
        # against them.
        for i, text in enumerate(INFO_LINES):
            glyphs.read(start, 1, 500 - BASE - i * LINE_HEIGHT, text, WHITE)
        checks.equal("start: no sixth line",
                     start.count(lambda c: c == (255, 255, 255),
                                 (0, 500 - SIXTH_BASELINE - 16, 230, 500 - SIXTH_BASELINE + 5)), 0,
                     start)

        # G: every grid changes all three spheres and shows its line, until the start comes back.
        pictures, image = [], start
        for press in range(1, MOST_GRIDS + 1):
            image = step(session, "g", image, ignore)
            if not xsession.differences(image, start, ignore):
                break
            name = "G %d" % press
            pictures.append(image)
            changed = [xsession.differences(image, start, rect=box(d)) for d in discs]
            checks.that(name + ": all three spheres change", min(changed) > 500, changed,
                        "more than 500 pixels in each", image)
            problems = [p for i, text in enumerate(INFO_LINES)
                        for p in glyphs.read(image, 1, 500 - BASE - i * LINE_HEIGHT, text, WHITE)]
            checks.equal(name + ": the five lines stay", problems, [], image)
            checks.equal(name + ": a sixth line names the grid",
                         glyphs.read(image, 1, SIXTH_BASELINE, "Grid:", WHITE), [], image)
        checks.that("G: the start picture again after every grid", 4 <= len(pictures) < MOST_GRIDS,
                    "%d other pictures" % len(pictures), "at least 4, then the start", image)
        same = [(i, j) for i in range(len(pictures)) for j in range(i)
                if not xsession.differences(pictures[i], pictures[j], ignore, limit=1)]
        checks.equal("G: each grid its own picture", same, [])

        # H: only the middle sphere changes. On the equal-angle grid the cells at a face's centre
        # are the largest and those towards its corners the smallest: red inside, blue outside.
        coloured = step(session, "h", start, ignore)
        changed = [xsession.differences(coloured, start, rect=box(d)) for d in discs]
        checks.that("H: the middle sphere changes, the others do not",
                    changed[0] == 0 and changed[2] == 0 and changed[1] > 10000, changed,
                    "[0, more than 10000, 0]", coloured)
        checks.equal("H: the overlay stays", xsession.differences(coloured, start, ignore,
                                                                 rect=INFO_RECT), 0, coloured)
        centre, radius = discs[1].centre, discs[1].radii[1]
        for offset in [(0.25, 0.25), (-0.25, 0.25), (0.25, -0.25), (-0.25, -0.25)]:
            r, g, b = mean_colour(coloured, centre, offset, radius)
            checks.that("H: red near the face's centre at %s" % (offset,), r > b + 50,
                        (r, g, b), "red above blue by more than 50", coloured)
        for offset in [(0.8, 0), (-0.8, 0), (0, 0.8), (0, -0.8)]:
            r, g, b = mean_colour(coloured, centre, offset, radius)
            checks.that("H: blue towards the face's edges at %s" % (offset,), b > r + 25,
                        (r, g, b), "blue above red by more than 25", coloured)
        textured = step(session, "h", coloured, ignore)
        checks.equal("H twice: the start picture again",
                     xsession.differences(textured, start, ignore), 0, textured)

        session.key("Escape")
        checks.equal("ESC: exit status", session.wait_exit(30), 0)
        checks.done(session)


if __name__ == "__main__":
    main()
