#!/usr/bin/env python3
"""Regenerates every picture of the README, from the program itself on a private Xvfb.

For each subdivision level shown (1 and 6) one run of the program reaches the level with SPACE,
then saves the window in each drawing mode (D: filled, wireframe, points) and, filled again, in
the two other cube-map modes (M: reflection, refraction; the filled picture shows the start-up
mode, object space). The start-up view (level 3) opens the README. One more run shows the grid
explorer: level 4, the middle sphere coloured by cell area (H), and G pressed until the start
grid comes back; the picture before it is the last grid of the cycle, the first that
<cubesphere/Grid.h> lists (normalized), whose cells differ most. Each 1500 x 500 picture is
scaled to 750 x 250 and saved as a JPEG of quality 85 with ImageMagick's convert, so the files
are fit to commit; the point pictures keep the window's size, as PNG, because the points are
one pixel wide and scaling would wash them out. Apart from the frame rate in the top right
corner, the pictures are the same on every run.

    python3 docs/scripts/readme_pictures.py --binary build/release/cubesphere \\
        --data build/release/data --out docs/images
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

import xsession  # noqa: E402  (found through the path above)

LEVELS = [1, 6]
START_LEVEL = 3  # the program starts at level 3; SPACE goes on 4, 5, 6, 0, 1, 2
PICTURE_SIZE = "750x250"
QUALITY = "85"
FULL_SIZE = {"points"}  # saved as PNG at the window's size

# After SPACE has reached the level: the key to press (None: none) and the picture to save
# (None: none) afterwards, in order. The program starts filled and in object space.
STEPS = [
    (None, "filled"),
    ("d", "wireframe"),
    ("d", "points"),
    ("d", None),  # filled again
    ("m", "reflection"),
    ("m", "refraction"),
]


EXPLORER_LEVEL = 4


def presses_to(level):
    return (level - START_LEVEL) % 7


class Run:
    """One run of the program on its own Xvfb, from which pictures are taken."""

    def __init__(self, session, binary, data):
        self.session = session
        session.start(binary, data)
        first = session.first_frame()
        if first is None:
            raise RuntimeError("the program drew nothing")
        # The frame rate appears after the first second and then changes on its own; it is
        # the only part of the window that does.
        time.sleep(2.0)
        self.ignore = [(first.width - 130, 0, first.width, 23)]
        self.image = session.settle(self.ignore)
        if self.image is None:
            raise RuntimeError("the window went away")

    def picture(self):
        """The settled picture, grabbed again after a pause: grabbing costs the CPU that the
        software renderer draws with, so the frame rate shown just after a key is too low."""
        time.sleep(1.5)
        image = self.session.grab()
        if image is None or xsession.differences(image, self.image, self.ignore, limit=1):
            return self.image
        return image

    def key(self, name):
        self.session.key(name)
        # Every key used here changes the picture; wait for that, then for the picture to hold.
        image = self.session.settle(self.ignore, after=self.image, timeout=10)
        if image is None:
            raise RuntimeError('the picture did not change after key "%s"' % name)
        self.image = image

    def finish(self):
        self.session.key("Escape")
        status = self.session.wait_exit(30)
        if status != 0:
            raise RuntimeError("the program ended with status %s" % status)


def save(image, out, name, scratch):
    full = os.path.join(scratch, "full.png")
    image.write_png(full)
    if name.split("-")[-1] in FULL_SIZE:
        path = os.path.join(out, name + ".png")
        # Without time chunks, so that an unchanged picture gives the same file.
        options = ["-define", "png:exclude-chunks=date,time", "-quality", "95"]
    else:
        path = os.path.join(out, name + ".jpg")
        options = ["-resize", PICTURE_SIZE, "-quality", QUALITY]
    result = subprocess.run(["convert", full, "-strip"] + options + [path], capture_output=True,
                            text=True, timeout=60)
    if result.returncode != 0:
        raise RuntimeError("convert failed for %s: %s" % (path, result.stderr.strip()))
    print(path)


def pictures(binary, data, out, scratch):
    with xsession.Session() as session:
        run = Run(session, binary, data)
        save(run.picture(), out, "startup", scratch)
        run.finish()
    for level in LEVELS:
        with xsession.Session() as session:
            run = Run(session, binary, data)
            for _ in range(presses_to(level)):
                run.key("space")
            for key, name in STEPS:
                if key:
                    run.key(key)
                if name:
                    save(run.picture(), out, "level%d-%s" % (level, name), scratch)
            run.finish()
    with xsession.Session() as session:
        run = Run(session, binary, data)
        for _ in range(presses_to(EXPLORER_LEVEL)):
            run.key("space")
        run.key("h")
        coloured, grids = run.image, 1
        while True:
            run.key("g")
            if not xsession.differences(run.image, coloured, run.ignore, limit=1):
                break
            grids += 1
            if grids > 32:
                raise RuntimeError("G did not come back to the start grid")
        for _ in range(grids - 1):
            run.key("g")
        save(run.picture(), out, "explorer-area", scratch)
        run.finish()


def main():
    parser = argparse.ArgumentParser(
        description="Regenerate the README pictures of the cubesphere program (Xvfb, xdotool "
        "and ImageMagick's convert needed).")
    parser.add_argument("--binary", required=True, help="the cubesphere program")
    parser.add_argument("--data", required=True,
                        help="working folder of the program, with grid512.bmp and cubemap*.bmp")
    parser.add_argument("--out", required=True, help="folder for the pictures")
    args = parser.parse_args()

    try:
        if shutil.which("convert") is None:
            raise RuntimeError("ImageMagick's convert is not installed")
        if not os.access(args.binary, os.X_OK):
            raise RuntimeError("%s is not a program" % args.binary)
        # Without its pictures the program draws the textured spheres black and M shows no
        # change, so a wrong folder would only be noticed at the first M.
        for name in ["grid512.bmp"] + ["cubemap%d.bmp" % i for i in range(6)]:
            if not os.path.isfile(os.path.join(args.data, name)):
                raise RuntimeError("%s has no %s" % (args.data, name))
        os.makedirs(args.out, exist_ok=True)
        with tempfile.TemporaryDirectory() as scratch:
            pictures(os.path.abspath(args.binary), os.path.abspath(args.data),
                     os.path.abspath(args.out), scratch)
    except (RuntimeError, OSError, subprocess.SubprocessError) as error:
        print("readme_pictures.py: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
