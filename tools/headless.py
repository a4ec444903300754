#!/usr/bin/env python3
"""Screenshot of the cubesphere program on a machine without a display.

Starts a private Xvfb, runs the program in the data folder, lets it draw for a while, sends the
keys asked for, saves the window as a PNG, ends the program with ESC and prints where the picture
is. Example:

    python3 tools/headless.py --binary build/cubesphere --data build/data --out shot.png \\
        --keys "space d"
"""

import argparse
import os
import subprocess
import sys
import time

import xsession  # beside this script, in tools/


def main():
    parser = argparse.ArgumentParser(
        description="Save a PNG screenshot of the cubesphere program, run on a private Xvfb.")
    parser.add_argument("--binary", required=True, help="the cubesphere program")
    parser.add_argument("--data", required=True,
                        help="working folder of the program, with grid512.bmp and cubemap*.bmp")
    parser.add_argument("--out", required=True, help="PNG file to write")
    parser.add_argument("--keys", default="",
                        help='keys to press after the wait, as X names them, e.g. "space d m"')
    parser.add_argument("--wait", type=float, default=2.0,
                        help="seconds to let the program draw first (default: %(default)s)")
    args = parser.parse_args()

    try:
        with xsession.Session() as session:
            # The program runs in the data folder: a relative path to it is made absolute first.
            session.start(os.path.abspath(args.binary), args.data)
            first = session.first_frame()
            if first is None:
                raise RuntimeError("the program drew nothing")
            time.sleep(args.wait)  # the frame rate shows after the first second
            ignore = [(first.width - 130, 0, first.width, 23)]  # the frame rate changes
            image = session.settle(ignore)
            for key in args.keys.split():
                session.key(key)
                # Every key the program knows changes the picture; others leave it as it was.
                image = session.settle(ignore, after=image, timeout=5) or session.settle(ignore)
            if image is None:
                raise RuntimeError("the window went away")
            image.write_png(args.out)
            session.key("Escape")
            status = session.wait_exit(30)
            if status != 0:
                raise RuntimeError("the program ended with status %s" % status)
    except (RuntimeError, OSError, subprocess.SubprocessError) as error:
        print("headless.py: %s" % error, file=sys.stderr)
        return 1
    print(os.path.abspath(args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
