#!/usr/bin/python3
"""Draws the picture of docs/cells.md: the unfolded cube with each face's rows and columns.

Each face is drawn as seen from outside, unfolded into a cross around +X: +Z, +X, -Z and -X in a
row around the Y axis, +Y above +X and -Y below it. On each face the arrows show the directions
in which s (columns) and t (rows) grow, the dot marks the corner s = t = -1 where row 0 and
column 0 meet, and the numbers 0 to 3 name its edges in the order of getEdgeNeighbours (low s,
high t, high s, low t). The directions come from the mesh's face maps (src/mesh/CubeFaces.h):
on faces +X, -X, +Y, -Y, +Z, -Z the point (s, t) is the cube point (1, -t, -s), (-1, -t, s),
(s, 1, t), (s, -1, -t), (s, -t, 1), (-s, -t, -1).

    /usr/bin/python3 docs/scripts/cell_pictures.py --out docs/images

Needs Debian's python3-matplotlib (scripts/deps.sh docs); /usr/bin/python3 is the interpreter
that Debian's packages are installed for.
"""

import argparse
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

NAMES = ["+X", "-X", "+Y", "-Y", "+Z", "-Z"]
X, Y, Z = np.eye(3)
# The 3D directions in which s and t grow on each face, from the cube points above.
S_DIRECTION = [-Z, Z, X, X, X, -X]
T_DIRECTION = [-Y, -Y, Z, -Z, -Y, -Y]
# Where each face lies in the net, and the 3D directions of the net's right and up there, as seen
# from outside the cube after unfolding it about the edges it shares with its neighbour towards
# +X.
PLACES = {
    0: ((1, 1), -Z, Y),
    5: ((2, 1), -X, Y),
    1: ((3, 1), Z, Y),
    4: ((0, 1), X, Y),
    2: ((1, 2), -Z, -X),
    3: ((1, 0), -Z, X),
}


def net_direction(direction, right, up):
    return np.array([direction @ right, direction @ up])


def draw(path):
    figure, axes = plt.subplots(figsize=(9.6, 7.4), dpi=100)
    for face, ((column, row), right, up) in PLACES.items():
        centre = np.array([column + 0.5, row + 0.5])
        s = net_direction(S_DIRECTION[face], right, up)
        t = net_direction(T_DIRECTION[face], right, up)

        def at(sv, tv):
            return centre + (sv * s + tv * t) * 0.5

        # The level-2 grid, faint, then the face's border.
        for k in range(5):
            value = -1 + k / 2
            for a, b in ((at(value, -1), at(value, 1)), (at(-1, value), at(1, value))):
                axes.plot([a[0], b[0]], [a[1], b[1]], color="0.85", linewidth=0.8, zorder=1)
        corners = [at(-1, -1), at(-1, 1), at(1, 1), at(1, -1), at(-1, -1)]
        axes.plot([c[0] for c in corners], [c[1] for c in corners], color="black", linewidth=1.5,
                  zorder=2)
        axes.text(*centre, f"{NAMES[face]}\nface {face}", ha="center", va="center", fontsize=12,
                  fontweight="bold", zorder=4)
        origin = at(-0.8, -0.8)
        axes.plot(*at(-1, -1), "o", color="black", markersize=7, zorder=5)
        axes.annotate("", xy=at(-0.2, -0.8), xytext=origin, zorder=3,
                      arrowprops=dict(arrowstyle="-|>", color="tab:blue", linewidth=2))
        axes.annotate("", xy=at(-0.8, -0.2), xytext=origin, zorder=3,
                      arrowprops=dict(arrowstyle="-|>", color="tab:red", linewidth=2))
        axes.text(*at(0.25, -0.8), "s, column", color="tab:blue", ha="center", va="center",
                  fontsize=8, zorder=4)
        axes.text(*at(-0.8, 0.12), "t, row", color="tab:red", ha="center", va="center",
                  fontsize=8, zorder=4)
        # Edges 0 to 3: low s, high t, high s, low t.
        for edge, (sv, tv) in enumerate([(-0.88, 0.4), (0.4, 0.88), (0.88, 0.4), (0.4, -0.88)]):
            axes.text(*at(sv, tv), str(edge), color="tab:green", ha="center", va="center",
                      fontsize=10, fontweight="bold", zorder=4)
    axes.set_xlim(-0.1, 4.1)
    axes.set_ylim(-0.1, 3.1)
    axes.set_aspect("equal")
    axes.axis("off")
    axes.set_title("The unfolded cube seen from outside: each face's s (columns) and t (rows), "
                   "row 0 and column 0 at the dot,\nedges 0 to 3 of getEdgeNeighbours in green "
                   "(low s, high t, high s, low t); the faint lines are level 2", fontsize=10)
    figure.tight_layout()
    figure.savefig(path, metadata={"Software": None})
    plt.close(figure)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--out", default="docs/images", help="the folder of the picture")
    args = parser.parse_args()
    if not os.path.isdir(args.out):
        print(f"cell_pictures.py: {args.out} is not a folder", file=sys.stderr)
        return 1
    draw(os.path.join(args.out, "cells-unfolded-cube.png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
