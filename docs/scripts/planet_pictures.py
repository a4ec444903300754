"""Writes the pictures of docs/planet.md from the real cubesphere-planet on a private Xvfb
(tools/xsession.py): views of the cube corner at (1, 1, 1), coloured by level, with the
wireframe (L) and with the grid picture (C). The wireframes stay PNG (smaller than JPEG there); the grid picture becomes a JPEG of
quality 85 through ImageMagick's convert (scripts/deps.sh docs).

    python3 docs/scripts/planet_pictures.py --binary build/release/cubesphere-planet --out docs/images
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

import xsession  # noqa: E402  (found through the path above)

CORNER = "lat=35.2643897&lon=45"
# name (its extension the format), view, keys pressed before the picture
PICTURES = [
    ("planet-corner-orbit.png", CORNER + "&altitude=12000000&heading=0&pitch=-90", "l"),
    ("planet-corner-above.png", CORNER + "&altitude=300000&heading=0&pitch=-90", "l"),
    # 20 km up, 30 km south of the corner, looking north at it: levels 7 to 9 meet there.
    ("planet-corner-levels.png", "lat=35.0&lon=45&altitude=20000&heading=0&pitch=-30", "l"),
    ("planet-corner-ground.png", CORNER + "&altitude=2&heading=20&pitch=-20", "l"),
    ("planet-corner-grid.jpg", CORNER + "&altitude=300000&heading=0&pitch=-90", "c"),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--size", default="1280x720")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    width = int(args.size.split("x")[0])
    for name, view, keys in PICTURES:
        with xsession.Session() as session:
            session.start(os.path.abspath(args.binary), os.getcwd(),
                          args=["--size", args.size, "--view", view])
            image = session.first_frame()
            for key in keys:
                session.key(key)
                image = session.settle(ignore=((0, 0, width, 30),), after=image)
            image = session.settle(ignore=((0, 0, width, 30),))
            path = os.path.join(args.out, name)
            png = os.path.splitext(path)[0] + ".png"
            image.write_png(png)
            if path != png:
                subprocess.run(["convert", png, "-quality", "85", path], check=True)
                os.remove(png)
            print(path)
            session.key("Escape")
            session.wait_exit()


if __name__ == "__main__":
    main()
