#!/usr/bin/python3
"""Draws the pictures of docs/grids.md, the cube-sphere grids, with the project's own export tool.

For each grid, cubesphere-export writes the smooth sphere at one level as PLY; this script reads
the +X face back (its first (2^level + 1)^2 vertices, row by row), measures each cell's spherical
area (the two triangles of the mesh's diagonal) and draws the face as seen from outside, each cell
coloured by its area over the face's mean, on one colour scale for every grid. Then it plots the
area ratio (largest over smallest cell) against the level for every grid, from the tool's
`--stats --grid all` table, with the published figures of the first three grids and, beside the
smooth-equal-area grid, that of another smooth, approximately equal-area warp.

    /usr/bin/python3 docs/scripts/grid_pictures.py --tool build/release/tools/cubesphere-export \\
        --out docs/images

Needs Debian's python3-matplotlib (scripts/deps.sh docs); /usr/bin/python3 is the interpreter
that Debian's packages are installed for.
"""

import argparse
import os
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.collections import PolyCollection  # noqa: E402
from matplotlib.colors import FuncNorm  # noqa: E402

GRIDS = ["normalized", "equal-angle", "quadratic", "spherified", "equal-area", "smooth-equal-area"]
# The one published table: largest over smallest cell area, in the limit of small cells; and,
# beside the smooth equal-area grid, the area distortion published for the approximately
# equal-area polynomial warp of Zucker and Higashi (JCGT 7(2), 2018), about 0.6 percent.
PUBLISHED = {"normalized": 5.200, "equal-angle": 1.414, "quadratic": 2.082,
             "smooth-equal-area": 1.006}
# One colour scale for every picture, white at the mean. The normalised grid's cells run from
# about 0.4 to 1.9 times the mean, the equal-area grids' within 5 percent of it: the scale is the
# square root of the logarithm, so that both show.


def _spread(x):
    logarithm = np.log(np.maximum(x, 1e-9))
    return np.sign(logarithm) * np.sqrt(np.abs(logarithm))


def _unspread(y):
    return np.exp(np.sign(y) * y * y)


NORM = FuncNorm((_spread, _unspread), vmin=0.4, vmax=2.5)
COLOURS = "RdBu_r"
# PNG files without the library's version, so that the same input gives the same bytes.
PNG_METADATA = {"Software": None}


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"grid_pictures: {' '.join(command)} failed: {result.stderr.strip()}")
    return result.stdout


def read_ply_positions(path):
    """The x, y, z of every vertex of a binary little-endian PLY of float vertex properties."""
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"end_header\n") + len(b"end_header\n")
    header = data[:end].decode("ascii").splitlines()
    count, properties, in_vertex = 0, 0, False
    for line in header:
        words = line.split()
        if words[:2] == ["element", "vertex"]:
            count, in_vertex = int(words[2]), True
        elif words[:1] == ["element"]:
            in_vertex = False
        elif in_vertex and words[:2] == ["property", "float"]:
            properties += 1
    vertices = np.frombuffer(data, dtype="<f4", count=count * properties, offset=end)
    return vertices.reshape(count, properties)[:, :3].astype(np.float64)


def triangle_areas(a, b, c):
    """Spherical areas of the triangles a, b, c on the unit sphere (Van Oosterom and Strackee)."""
    triple = np.abs(np.einsum("ij,ij->i", a, np.cross(b, c)))
    dots = 1 + np.einsum("ij,ij->i", a, b) + np.einsum("ij,ij->i", b, c) + np.einsum("ij,ij->i", c, a)
    return 2 * np.arctan2(triple, dots)


def face_picture(tool, grid, level, folder, out):
    ply = os.path.join(folder, f"{grid}.ply")
    run([tool, "--grid", grid, "--smooth", "--subdivision", str(level), "--output", ply])
    n = (1 << level) + 1
    points = read_ply_positions(ply)[: n * n]
    points /= np.linalg.norm(points, axis=1)[:, None]
    grid_points = points.reshape(n, n, 3)
    upper_left = grid_points[:-1, :-1].reshape(-1, 3)
    upper_right = grid_points[:-1, 1:].reshape(-1, 3)
    lower_left = grid_points[1:, :-1].reshape(-1, 3)
    lower_right = grid_points[1:, 1:].reshape(-1, 3)
    areas = triangle_areas(upper_left, lower_left, upper_right) + triangle_areas(
        upper_right, lower_left, lower_right
    )
    relative = areas / areas.mean()

    # Seen from outside along -X with +Y up: +Z on the left, as the face's texture shows it.
    def screen(p):
        return np.stack([-p[:, 2], p[:, 1]], axis=1)

    cells = np.stack(
        [screen(upper_left), screen(upper_right), screen(lower_right), screen(lower_left)], axis=1
    )
    figure, axes = plt.subplots(figsize=(4.2, 3.6), dpi=100)
    collection = PolyCollection(
        cells, array=relative, cmap=COLOURS, norm=NORM, edgecolors="#333333", linewidths=0.2
    )
    axes.add_collection(collection)
    # The face's edge middles are 1 / sqrt(2) from its centre line.
    axes.set_xlim(-0.72, 0.72)
    axes.set_ylim(-0.72, 0.72)
    axes.set_aspect("equal")
    axes.set_axis_off()
    ratio = relative.max() / relative.min()
    axes.set_title(f"{grid}: level {level}, area ratio {ratio:.3f}", fontsize=10)
    bar = figure.colorbar(collection, ax=axes, fraction=0.05, pad=0.02)
    bar.set_label("cell area / mean", fontsize=9)
    bar.ax.minorticks_off()
    ticks = [0.4, 0.6, 0.8, 0.95, 1, 1.05, 1.25, 1.6, 2.5]
    bar.set_ticks(ticks)
    bar.set_ticklabels([f"{tick:g}" for tick in ticks])
    bar.ax.tick_params(labelsize=8)
    figure.tight_layout()
    figure.savefig(out, metadata=PNG_METADATA)
    plt.close(figure)


def ratio_plot(tool, out):
    table = run([tool, "--stats", "--grid", "all"])
    ratios = {grid: [] for grid in GRIDS}
    for line in table.splitlines():
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        if len(cells) > 2 and cells[0] in ratios:
            ratios[cells[0]].append((int(cells[1]), float(cells[2])))
    figure, axes = plt.subplots(figsize=(6.4, 4.0), dpi=100)
    for number, grid in enumerate(GRIDS):
        levels, values = zip(*ratios[grid])
        colour = f"C{number}"
        axes.plot(levels, values, marker="o", markersize=3.5, color=colour, label=grid)
        if grid in PUBLISHED:
            axes.axhline(PUBLISHED[grid], color=colour, linestyle=":", linewidth=1)
            axes.annotate(f"{PUBLISHED[grid]:.3f}", (1, PUBLISHED[grid]), xycoords=("axes fraction", "data"),
                          xytext=(3, 0), textcoords="offset points", va="center", fontsize=7,
                          color=colour)
    axes.plot([], [], color="gray", linestyle=":", linewidth=1, label="published")
    axes.set_yscale("log")
    axes.set_yticks([1, 1.2, 1.5, 2, 3, 4, 5])
    axes.set_yticklabels(["1", "1.2", "1.5", "2", "3", "4", "5"])
    axes.minorticks_off()
    axes.set_xticks(range(0, max(levels) + 1))
    axes.set_xlabel("level (2^level cells along a face edge)")
    axes.set_ylabel("largest / smallest cell area")
    axes.grid(True, color="#dddddd", linewidth=0.6)
    axes.legend(fontsize=8, loc="upper left")
    figure.tight_layout()
    figure.savefig(out, metadata=PNG_METADATA)
    plt.close(figure)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tool", required=True, help="the cubesphere-export program")
    parser.add_argument("--out", required=True, help="folder for the PNG files")
    parser.add_argument("--level", type=int, default=5, help="level of the face pictures")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as folder:
        for grid in GRIDS:
            face_picture(args.tool, grid, args.level, folder, os.path.join(args.out, f"grid-{grid}.png"))
    ratio_plot(args.tool, os.path.join(args.out, "grid-area-ratio.png"))


if __name__ == "__main__":
    main()
