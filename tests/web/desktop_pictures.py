#!/usr/bin/env python3
"""Pictures of the desktop program for the browser tests to compare the web page with.

Runs the real program on a private Xvfb (tools/xsession.py), saves what it shows after
each step of the one key sequence that tests/web/page.test.js also plays on the page, and its
console:

    startup.png      level 3, filled, object-space cube map
    wireframe.png    D
    points.png       D D
    filled.png       D D D (back to the start-up picture)
    level4.png       then SPACE
    reflection.png   then M
    refraction.png   then M M
    grid.png         then M (object space again) and G: the next grid of the library
    coloured.png     then H: the middle sphere coloured by cell area
    console.txt      the program's output, up to and including "Terminate program" after ESC

Example: python3 tests/web/desktop_pictures.py --binary build/cubesphere --data build/data \\
    --out build/desktop-pictures
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

import xsession  # noqa: E402  (the path above is where it lives)

# (picture, key pressed before it, as X names keys); the page test plays the same steps.
STEPS = [("startup", None), ("wireframe", "d"), ("points", "d"), ("filled", "d"),
         ("level4", "space"), ("reflection", "m"), ("refraction", "m"), ("objectspace", "m"),
         ("grid", "g"), ("coloured", "h")]


def main():
    parser = argparse.ArgumentParser(description="Save the desktop program's pictures for the "
                                     "browser tests.")
    parser.add_argument("--binary", required=True, help="the cubesphere program")
    parser.add_argument("--data", required=True, help="folder with grid512.bmp and cubemap*.bmp")
    parser.add_argument("--out", required=True, help="folder to write the pictures into")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    with xsession.Session() as session:
        session.start(os.path.abspath(args.binary), os.path.abspath(args.data))
        first = session.first_frame()
        if first is None:
            print("desktop_pictures.py: the program drew nothing", file=sys.stderr)
            return 1
        ignore = [(first.width - 130, 0, first.width, 23)]  # the frame rate changes
        image = session.settle(ignore)
        for name, key in STEPS:
            if key:
                session.key(key)
                image = session.settle(ignore, after=image, timeout=10) or session.settle(ignore)
            if image is None:
                print("desktop_pictures.py: the window went away", file=sys.stderr)
                return 1
            image.write_png(os.path.join(args.out, name + ".png"))
        session.key("Escape")
        status = session.wait_exit(30)
        with open(os.path.join(args.out, "console.txt"), "w") as console:
            console.write("\n".join(session.lines()) + "\n")
        if status != 0:
            print("desktop_pictures.py: the program ended with status %s" % status,
                  file=sys.stderr)
            return 1
    print(os.path.abspath(args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
